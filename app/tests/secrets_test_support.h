#pragma once

// A sandbox for credential tests: an in-memory store, none of the six variables nor the service
// settings set, an empty credential table and a working directory of its own a few levels deep (so
// the ".env" search stays inside it). Everything is put back on destruction.

#include <halvorn/app/secrets/credentials.h>
#include <halvorn/testkit/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace halvorn::testing_support {

inline void write_file(std::filesystem::path const& path, std::string_view text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class SecretsSandbox {
public:
    explicit SecretsSandbox(std::shared_ptr<CredentialBackend> backend = std::make_shared<MemoryCredentialBackend>())
    {
        for (auto const& name : variables()) {
            if (char const* value = std::getenv(name.c_str()))
                m_saved_env.emplace_back(name, value);
            ::unsetenv(name.c_str());
        }
        m_saved_cwd = std::filesystem::current_path();
        m_work = m_root.path() / "a" / "b" / "c" / "d";
        std::filesystem::create_directories(m_work);
        std::filesystem::current_path(m_work);
        set_credential_backend(std::move(backend));
        SECRET_ENV_OVERLAY.replace({});
    }

    ~SecretsSandbox()
    {
        std::filesystem::current_path(m_saved_cwd);
        for (auto const& name : variables())
            ::unsetenv(name.c_str());
        for (auto const& [name, value] : m_saved_env)
            ::setenv(name.c_str(), value.c_str(), 1);
        SECRET_ENV_OVERLAY.replace({});
        set_credential_backend(nullptr);
    }

    SecretsSandbox(SecretsSandbox const&) = delete;
    SecretsSandbox& operator=(SecretsSandbox const&) = delete;

    std::filesystem::path const& root() const { return m_root.path(); }
    std::filesystem::path const& work() const { return m_work; }

private:
    static std::vector<std::string> variables()
    {
        std::vector<std::string> names;
        for (auto const& row : CREDENTIAL_ACCOUNTS)
            names.emplace_back(row.env_var);
        for (auto const name : SERVICE_SETTINGS)
            names.emplace_back(name);
        return names;
    }

    testkit::TempDir m_root;
    std::filesystem::path m_work;
    std::filesystem::path m_saved_cwd;
    std::vector<std::pair<std::string, std::string>> m_saved_env;
};

}
