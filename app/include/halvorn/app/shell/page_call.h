#pragma once

// A page call as the window layer hands it on: the command's name, its arguments (one JSON object,
// or a raw byte body) and the channel that answers it exactly once.

#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The arguments of one call.
struct CommandArgs {
    nlohmann::json value = nlohmann::json::object();
    // The call carried a raw byte body instead of a JSON object.
    bool bytes_payload = false;
    // By argument name: the keys given more than once in that argument's object, each named once,
    // in reading order. The JSON value keeps the last of them; the strict record readers refuse
    // them. Keys deeper down are never read by name and are not tracked.
    std::map<std::string, std::vector<std::string>, std::less<>> duplicate_fields;

    // Parses the argument text; a text that is not JSON gives the parser's message.
    static ErrorOr<CommandArgs> parse(std::string_view json_text);
    static CommandArgs bytes();
};

// The answer channel of one call. Thread-safe; the first answer wins and later ones are dropped.
// A reply dropped unanswered rejects its call, so a page promise never hangs.
class Reply {
public:
    // ok = resolve; the text is the JSON of the value (a rejection's value is a JSON string).
    using Sink = std::function<void(bool ok, std::string json_text)>;
    explicit Reply(Sink sink);
    ~Reply();
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;

    void resolve(std::string json_text);
    // Rejects with the text as a JSON string, unchanged.
    void reject(std::string_view message);
    bool answered() const { return m_answered.load(); }

private:
    void answer(bool ok, std::string json_text);

    Sink m_sink;
    std::atomic<bool> m_answered { false };
};

struct CommandCall {
    std::string name;
    CommandArgs args;
    std::shared_ptr<Reply> reply;
};

// What the shell answers for an unknown name.
std::string command_not_found_text(std::string_view name);

}
