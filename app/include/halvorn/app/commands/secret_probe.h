#pragma once

// The key check: one small live request with exactly the value the user typed, answered by a
// verdict and a fixed sentence. Nothing is stored or read from the stores, and no text it makes
// carries the value, the request address or the service's own message.

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/core/error.h>
#include <halvorn/core/json.h>
#include <halvorn/data/minimax.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace halvorn {

struct ProbeVerdict {
    std::string verdict; // "valid", "invalid" or "unknown"
    std::string detail;

    bool operator==(ProbeVerdict const&) const = default;
};

void to_json(OrderedJson& j, ProbeVerdict const& verdict);

// Where the live checks go and how long each may take. A test registers one as a managed state
// to point the checks at a fake service; the command uses these defaults otherwise. The MiniMax
// host is the one of the MinimaxSettings (also a managed state), shared with the other calls.
struct ProbeSettings {
    std::string polygon_base;
    std::uint64_t polygon_timeout_seconds = 12;
    std::uint64_t minimax_timeout_seconds = 20;
    std::uint64_t url_timeout_seconds = 12;

    ProbeSettings();
};

// Fails only for an account that is not one of the six.
ErrorOr<ProbeVerdict> secret_probe(std::string_view account, std::string_view value,
    ProbeSettings const& settings = ProbeSettings(),
    MinimaxSettings const& minimax = configured_minimax_settings());

CommandResult cmd_secret_probe(App const& app, CommandArgs const& args, std::string_view name);

}
