/*
 * Resolves named settings from a replaceable in-memory overlay first and the process environment
 * second. The overlay is a global map behind a shared mutex: replace swaps in a new table under an
 * exclusive lock, and lookup copies out a value under a shared one.
 */
#include <halvorn/data/secret_env.h>

#include <halvorn/core/text.h>

#include <cstdlib>
#include <mutex>

namespace halvorn {

SecretEnvOverlay SECRET_ENV_OVERLAY;

void SecretEnvOverlay::replace(std::map<std::string, std::string, std::less<>> values)
{
    std::unique_lock lock(m_mutex);
    m_values.swap(values);
    lock.unlock();
    // The old table is released outside the lock.
}

std::optional<std::string> SecretEnvOverlay::lookup(std::string_view name) const
{
    std::shared_lock lock(m_mutex);
    auto const found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::string> environment_text(std::string_view name)
{
    std::string const key(name);
    char const* value = std::getenv(key.c_str());
    if (value == nullptr)
        return std::nullopt;
    std::string text(value);
    // Values that are not valid UTF-8 are treated as unset.
    if (valid_utf8(text) != text)
        return std::nullopt;
    return text;
}

std::optional<std::string> env_or_secret(std::string_view name)
{
    // Both sources are trimmed. A blank or whitespace-only overlay entry does not hide the
    // environment value.
    if (auto const value = SECRET_ENV_OVERLAY.lookup(name)) {
        auto const trimmed = trim(*value);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    if (auto const value = environment_text(name)) {
        auto const trimmed = trim(*value);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    return std::nullopt;
}

}
