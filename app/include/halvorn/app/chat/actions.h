#pragma once

// The tool calls an assistant reply carries in its text: the block that holds them found in one
// of six forms, its JSON read into checked calls, and the rest of the reply kept as the visible
// text. Pure functions: no state, no errors.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvorn {

// The literals the forms are marked by, matched byte for byte.
inline constexpr std::string_view ACTIONS_FENCE_OPENER = "```halvorn-actions";
inline constexpr std::string_view CLOSING_FENCE = "```";
inline constexpr std::string_view TOOL_CALL_OPENER = "```tool_call";
inline constexpr std::string_view TOOL_CALL_TAG_OPENER = "<tool_call>";
inline constexpr std::string_view TOOL_CALL_TAG_CLOSER = "</tool_call>";
inline constexpr std::string_view ACTIONS_PREFIX = "halvorn-actions:";

// One call read from a reply: `tool` is "follow_add", "follow_remove" or "get_ticker"; `args` is
// always an object (possibly empty).
struct ToolCall {
    std::string tool;
    nlohmann::json args = nlohmann::json::object();

    bool operator==(ToolCall const&) const = default;
};

// A reply with its calls taken out.
struct ParsedReply {
    std::string visible;
    std::vector<ToolCall> calls; // in the order they stood in the reply

    bool operator==(ParsedReply const&) const = default;
};

struct ActionsFence {
    std::string visible;
    std::string body;

    bool operator==(ActionsFence const&) const = default;
};

// Tries, in order: a closed actions fence, a tool-call block, a tool-call tag block, an unclosed
// actions fence, the actions prefix, a bare array at the end. The first form that yields a call
// wins; with none, the reply trimmed and no calls.
ParsedReply parse_actions_block(std::string_view reply);

// The first actions fence: its body (from the line after the opener to the closing fence, or to
// the end when no closing is required and none follows) and the text around it, trimmed.
std::optional<ActionsFence> find_actions_fence(std::string_view text, bool closing_required);

// The calls in a block body: the whole body as one JSON object or array, else its complete
// top-level objects found by a brace scan. A leading "json" language word is skipped.
std::vector<ToolCall> parse_tool_call_json(std::string_view body);

// A call object: a known tool name under the first of "tool", "name", "type"; its arguments from
// the first of "args", "arguments", "payload" when that is an object, with the object's other
// members added where the arguments lack them.
std::optional<ToolCall> read_tool_call(nlohmann::json const& value);

}
