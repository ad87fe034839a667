#pragma once

// Calling a command through the dispatcher and waiting for its answer, for the command tests.

#include <halvorn/app/commands/dispatcher.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace halvorn::app_test {

struct CommandAnswer {
    bool ok = false;
    std::string json; // the resolved value, or the rejection's JSON string

    // The rejection's text.
    std::string error() const { return ok ? std::string() : nlohmann::json::parse(json).get<std::string>(); }
    nlohmann::json value() const { return nlohmann::json::parse(json); }
};

// Nothing when the name is unknown. Task commands are waited for (bounded, as a hang guard).
inline std::optional<CommandAnswer> call_command(App const& app, std::string const& name, CommandArgs args)
{
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    auto answered = promise->get_future();
    CommandCall command { name, std::move(args), std::make_shared<Reply>([promise](bool ok, std::string json) {
                             promise->set_value({ ok, std::move(json) });
                         }) };
    if (!dispatch_command(app, std::move(command)))
        return std::nullopt;
    if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        throw std::runtime_error("command " + name + " never answered");
    return answered.get();
}

inline std::optional<CommandAnswer> call_command(App const& app, std::string const& name, std::string const& args_json)
{
    return call_command(app, name, CommandArgs::parse(args_json).value());
}

}
