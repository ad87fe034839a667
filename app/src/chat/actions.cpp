/*
 * Pulls tool calls out of a model reply and separates them from the text shown to the user.
 * parse_actions_block tries several recognisers in a fixed order. Each one finds a block, hands
 * its body to parse_tool_call_json, and gives up unless at least one call comes out, so a later
 * recogniser runs only when every earlier one found nothing usable. parse_tool_call_json reads the
 * body as one JSON value and, failing that, as the complete top-level objects found in it.
 * read_tool_call then keeps only objects that name a known tool.
 */
#include <halvorn/app/chat/actions.h>

#include <halvorn/core/json.h>
#include <halvorn/core/text.h>

#include <array>

namespace halvorn {

namespace {

// Only these tool names survive read_tool_call; an object naming any other tool is dropped.
constexpr std::array<std::string_view, 3> TOOL_NAMES = { "follow_add", "follow_remove", "get_ticker" };
// Keys are checked in this order, so an object holding both "tool" and "name" takes "tool". The
// args keys work the same way. Every key of both lists is kept out of the extra members copied
// into args.
constexpr std::array<std::string_view, 3> NAME_KEYS = { "tool", "name", "type" };
constexpr std::array<std::string_view, 3> ARGS_KEYS = { "args", "arguments", "payload" };
constexpr std::string_view LANGUAGE_WORD = "json";

template<std::size_t N>
bool is_one_of(std::string_view key, std::array<std::string_view, N> const& keys)
{
    for (auto k : keys)
        if (k == key)
            return true;
    return false;
}

// Returns the member for the earliest key in the list that json_member finds, not the earliest in
// the object's own order.
template<std::size_t N>
nlohmann::json const* first_present(nlohmann::json const& object, std::array<std::string_view, N> const& keys)
{
    for (auto key : keys)
        if (auto const* member = json_member(object, key))
            return member;
    return nullptr;
}

void read_candidates(std::span<nlohmann::json const> candidates, std::vector<ToolCall>& calls)
{
    for (auto const& candidate : candidates)
        if (auto call = read_tool_call(candidate))
            calls.push_back(std::move(*call));
}

// Complete top-level objects, each parsed on its own; nested ones are never candidates.
std::vector<nlohmann::json> scan_top_level_objects(std::string_view text)
{
    std::vector<nlohmann::json> found;
    bool in_string = false;
    bool escape = false;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        // Braces inside string literals are not counted. A backslash starts an escape only inside
        // a string, so an escaped quote does not end the string.
        if (escape) {
            escape = false;
        } else if (c == '"') {
            in_string = !in_string;
        } else if (c == '\\') {
            escape = in_string;
        } else if (!in_string && c == '{') {
            if (depth == 0)
                start = i;
            ++depth;
        } else if (!in_string && c == '}' && depth > 0) {
            if (--depth == 0)
                if (auto value = parse_json(text.substr(start, i - start + 1)))
                    found.push_back(std::move(*value));
        }
    }
    return found;
}

ParsedReply with_calls(std::string visible, std::vector<ToolCall> calls)
{
    return ParsedReply { std::move(visible), std::move(calls) };
}

// Each recogniser returns nothing when it finds no block or its body yields no call, which lets
// parse_actions_block move on to the next.
std::optional<ParsedReply> from_fence(std::string_view reply, bool closing_required)
{
    auto fence = find_actions_fence(reply, closing_required);
    if (!fence)
        return std::nullopt;
    auto calls = parse_tool_call_json(fence->body);
    if (calls.empty())
        return std::nullopt;
    return with_calls(std::move(fence->visible), std::move(calls));
}

std::optional<ParsedReply> from_tool_call_block(std::string_view reply, std::string_view opener, std::string_view closer)
{
    // Only the first opener counts. The body runs to the closer or, with none, to the end.
    // Everything from the opener on, including text after the closer, leaves the visible reply.
    auto const at = reply.find(opener);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const body_start = at + opener.size();
    auto const end = reply.find(closer, body_start);
    auto const body = reply.substr(body_start, end == std::string_view::npos ? std::string_view::npos : end - body_start);
    auto calls = parse_tool_call_json(body);
    if (calls.empty())
        return std::nullopt;
    return with_calls(std::string(trim(reply.substr(0, at))), std::move(calls));
}

std::optional<ParsedReply> from_prefix(std::string_view reply)
{
    // The last prefix is used, so an earlier mention of it in prose stays in the visible text.
    auto const at = reply.rfind(ACTIONS_PREFIX);
    if (at == std::string_view::npos)
        return std::nullopt;
    auto calls = parse_tool_call_json(reply.substr(at + ACTIONS_PREFIX.size()));
    if (calls.empty())
        return std::nullopt;
    return with_calls(std::string(trim_end(reply.substr(0, at))), std::move(calls));
}

std::optional<ParsedReply> from_bare_array(std::string_view reply)
{
    // The text from the last '[' to the end must parse, after trimming, as one array; otherwise
    // this recogniser gives up.
    auto const at = reply.rfind('[');
    if (at == std::string_view::npos)
        return std::nullopt;
    auto const value = parse_json(trim(reply.substr(at)));
    if (!value || !value->is_array())
        return std::nullopt;
    auto calls = parse_tool_call_json(reply.substr(at));
    if (calls.empty())
        return std::nullopt;
    return with_calls(std::string(trim_end(reply.substr(0, at))), std::move(calls));
}

}

ParsedReply parse_actions_block(std::string_view reply)
{
    // A closed fence is tried first and an unclosed one only after both tool-call block forms. A
    // complete fence wins, but a dangling fence opener does not take over a later tagged block.
    if (auto parsed = from_fence(reply, true))
        return std::move(*parsed);
    if (auto parsed = from_tool_call_block(reply, TOOL_CALL_OPENER, CLOSING_FENCE))
        return std::move(*parsed);
    if (auto parsed = from_tool_call_block(reply, TOOL_CALL_TAG_OPENER, TOOL_CALL_TAG_CLOSER))
        return std::move(*parsed);
    if (auto parsed = from_fence(reply, false))
        return std::move(*parsed);
    if (auto parsed = from_prefix(reply))
        return std::move(*parsed);
    if (auto parsed = from_bare_array(reply))
        return std::move(*parsed);
    // No recogniser found a call, so the whole reply is shown trimmed and no call runs.
    return ParsedReply { std::string(trim(reply)), {} };
}

std::optional<ActionsFence> find_actions_fence(std::string_view text, bool closing_required)
{
    auto const open = text.find(ACTIONS_FENCE_OPENER);
    if (open == std::string_view::npos)
        return std::nullopt;
    // The rest of the opener's line (a language word, a colon, anything) is not part of the body.
    auto body_start = open + ACTIONS_FENCE_OPENER.size();
    // Without a newline, the body starts right after the opener.
    if (auto const feed = text.find('\n', body_start); feed != std::string_view::npos)
        body_start = feed + 1;
    auto const before = text.substr(0, open);
    auto const close = text.find(CLOSING_FENCE, body_start);
    if (close == std::string_view::npos) {
        if (closing_required)
            return std::nullopt;
        return ActionsFence { std::string(trim(before)), std::string(text.substr(body_start)) };
    }
    // The visible text joins what comes before the opener with what follows the closer, with the
    // closer's leading newlines dropped. For example, "Sure.\n" before the block and "\n\nDone"
    // after it give "Sure.\nDone".
    auto after = text.substr(close + CLOSING_FENCE.size());
    while (after.starts_with('\n'))
        after.remove_prefix(1);
    std::string joined(before);
    joined += after;
    return ActionsFence { std::string(trim(joined)), std::string(text.substr(body_start, close - body_start)) };
}

std::vector<ToolCall> parse_tool_call_json(std::string_view body)
{
    auto cleaned = trim(body);
    // Every leading "json" word is stripped, so a body that starts with a language tag, even a
    // repeated one, still parses.
    while (cleaned.starts_with(LANGUAGE_WORD))
        cleaned.remove_prefix(LANGUAGE_WORD.size());
    cleaned = trim(cleaned);

    std::vector<ToolCall> calls;
    // A whole value that is an object gives one candidate, and an array gives one per element.
    // Only when these yield no call does the object scan run over the same cleaned text.
    if (auto whole = parse_json(cleaned)) {
        if (whole->is_object())
            read_candidates(std::span(&*whole, 1), calls);
        else if (whole->is_array())
            read_candidates(whole->get_ref<nlohmann::json::array_t const&>(), calls);
        if (!calls.empty())
            return calls;
    }
    read_candidates(scan_top_level_objects(cleaned), calls);
    return calls;
}

std::optional<ToolCall> read_tool_call(nlohmann::json const& value)
{
    // Empty objects and non-objects are not calls.
    if (!value.is_object() || value.empty())
        return std::nullopt;
    auto const* name = first_present(value, NAME_KEYS);
    if (!name || !name->is_string())
        return std::nullopt;
    auto const& tool = name->get_ref<std::string const&>();
    if (!is_one_of(tool, TOOL_NAMES))
        return std::nullopt;

    ToolCall call;
    call.tool = tool;
    // An args member that is not an object is ignored, not copied.
    if (auto const* args = first_present(value, ARGS_KEYS); args && args->is_object())
        call.args = *args;
    // Other members fill in args without overriding it. {"tool":"follow_add","ticker":"AAPL"}
    // gives args {"ticker":"AAPL"}, but when args already holds "ticker", a top-level "ticker" is
    // dropped.
    for (auto const& [key, member] : value.items()) {
        if (!is_one_of(key, NAME_KEYS) && !is_one_of(key, ARGS_KEYS) && !call.args.contains(key))
            call.args[key] = member;
    }
    return call;
}

}
