#pragma once

// The credential table: the six credentials, keyed by their environment-variable names, as the
// app resolved them at its last rebuild. Configuration reads of the data library see a saved
// credential here before the process environment.

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace halvorn {

class SecretEnvOverlay {
public:
    // Swaps in a table built beforehand, so readers wait only for the swap.
    void replace(std::map<std::string, std::string, std::less<>> values);
    std::optional<std::string> lookup(std::string_view name) const;

private:
    mutable std::shared_mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_values;
};

// Empty until the app's start-up rebuilds it.
extern SecretEnvOverlay SECRET_ENV_OVERLAY;

// A configuration variable by its environment-variable name: the table's value when it holds one,
// else the process environment's; trimmed, and nothing when empty.
std::optional<std::string> env_or_secret(std::string_view name);

// The process environment's value of `name` when it is set and valid UTF-8.
std::optional<std::string> environment_text(std::string_view name);

}
