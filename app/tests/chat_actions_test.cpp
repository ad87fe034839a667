/*
 * Checks how an assistant reply is split into the text shown to the user and the tool calls it
 * carries. The tests cover, in turn, the whole-reply parser, the body parser that pulls call
 * objects out of free text, the reader for one call object, fence cutting and undo hint text. Each
 * test runs a table of cases in a loop and uses the case name or input as the failure message.
 */
#include <halvorn/app/chat/actions.h>
#include <halvorn/app/store/chat.h>

#include <gtest/gtest.h>

using namespace halvorn;
using nlohmann::json;

namespace {

// Builds the ToolCall expected for a tool name and its argument object.
ToolCall call(std::string tool, json args) { return { std::move(tool), std::move(args) }; }

// Its call object holds an args object with a tickers array; a bare reply array that contains this
// inner array is not read as calls.
std::string const FOLLOW_NVDA = R"([{"tool": "follow_add", "args": {"tickers": ["NVDA"]}}])";

}

// Between them, the cases fix which form wins when several appear: an actions fence beats a tag
// block, a tool_call block beats a tag block wherever each stands, and among repeated forms only
// the first fence, the first tool_call opener or the last prefix counts.
TEST(ChatActions, TheSixFormsInTheirOrder)
{
    struct Case {
        std::string name;
        std::string reply;
        std::string visible;
        std::vector<ToolCall> calls;
    };
    json const nvda = { { "tickers", { "NVDA" } } };
    // In the visible text, trailing whitespace is always trimmed and text after a closed fence is
    // joined back on. A fence stays visible when its JSON does not parse, when it is on one line,
    // or when its body is an object that wraps the calls.
    std::vector<Case> const cases = {
        { "no form", "  Just prose.\n", "Just prose.", {} },
        { "closed actions fence", "Done.\n```halvorn-actions\n" + FOLLOW_NVDA + "\n```\nAnything else?",
            "Done.\nAnything else?", { call("follow_add", nvda) } },
        { "a longer word after the opener", "Ok ```halvorn-actions-v2 json\n" + FOLLOW_NVDA + "```", "Ok",
            { call("follow_add", nvda) } },
        { "the fence wins over a tag block, which stays visible",
            "A\n<tool_call>{\"name\": \"get_ticker\", \"ticker\": \"X\"}</tool_call>\n```halvorn-actions\n" + FOLLOW_NVDA
                + "\n```",
            "A\n<tool_call>{\"name\": \"get_ticker\", \"ticker\": \"X\"}</tool_call>", { call("follow_add", nvda) } },
        { "only the first of two closed fences",
            "```halvorn-actions\n" + FOLLOW_NVDA + "\n```\n\nx\n```halvorn-actions\n[{\"tool\": \"get_ticker\"}]\n```",
            "x\n```halvorn-actions\n[{\"tool\": \"get_ticker\"}]\n```", { call("follow_add", nvda) } },
        { "a fence whose JSON does not parse stays", "Hi\n```halvorn-actions\n[{oops\n```  ",
            "Hi\n```halvorn-actions\n[{oops\n```", {} },
        { "unclosed fence runs to the end", "Before \n```halvorn-actions\n" + FOLLOW_NVDA + "\nafter", "Before",
            { call("follow_add", nvda) } },
        { "a one-line fence: its calls are not read",
            "```halvorn-actions " + FOLLOW_NVDA + " ```\nMore text\n",
            "```halvorn-actions " + FOLLOW_NVDA + " ```\nMore text", {} },
        { "tool-call block: prose after it is gone",
            "Checking.\n```tool_call\n{\"tool\": \"get_ticker\", \"args\": {\"ticker\": \"NVDA\"}}\n```\nMore prose.",
            "Checking.", { call("get_ticker", { { "ticker", "NVDA" } }) } },
        { "tool-call block before the tag block, wherever they stand",
            "<tool_call>{\"tool\": \"follow_add\", \"ticker\": \"A\"}</tool_call> x ```tool_call {\"tool\": \"get_ticker\", \"ticker\": \"B\"}",
            "<tool_call>{\"tool\": \"follow_add\", \"ticker\": \"A\"}</tool_call> x", { call("get_ticker", { { "ticker", "B" } }) } },
        { "tag block: lower-case ticker kept as written",
            "Let me look. <tool_call>{\"name\": \"get_ticker\", \"arguments\": {\"ticker\": \"amd\"}}</tool_call> tail",
            "Let me look.", { call("get_ticker", { { "ticker", "amd" } }) } },
        { "only the first tool-call opener counts",
            "a ```tool_call nothing``` b ```tool_call {\"tool\": \"get_ticker\", \"ticker\": \"B\"}```",
            "a ```tool_call nothing``` b ```tool_call {\"tool\": \"get_ticker\", \"ticker\": \"B\"}```", {} },
        { "prefix twice: only the last is read, leading space kept",
            "  Lead halvorn-actions: junk\nThen  \nhalvorn-actions: {\"tool\": \"follow_add\", \"ticker\": \"A\"}",
            "  Lead halvorn-actions: junk\nThen", { call("follow_add", { { "ticker", "A" } }) } },
        { "bare array of call objects", "Sure. \n[{\"tool\": \"follow_add\", \"ticker\": \"META\"}]  ", "Sure.",
            { call("follow_add", { { "ticker", "META" } }) } },
        { "bare array with an inner array is not read", "Added. " + FOLLOW_NVDA, "Added. " + FOLLOW_NVDA, {} },
        { "a wrapper object gives nothing",
            "```halvorn-actions\n{\"calls\": [{\"tool\": \"follow_add\", \"ticker\": \"A\"}]}\n```",
            "```halvorn-actions\n{\"calls\": [{\"tool\": \"follow_add\", \"ticker\": \"A\"}]}\n```", {} },
    };
    for (auto const& c : cases) {
        // The visible text and the calls are compared separately, so a failure shows which part
        // differs.
        auto const parsed = parse_actions_block(c.reply);
        EXPECT_EQ(parsed.visible, c.visible) << c.name;
        EXPECT_EQ(parsed.calls, c.calls) << c.name;
    }
}

// parse_tool_call_json finds call objects anywhere in the body. It skips non-object array items
// and prose, collects several top-level objects in order and ignores a truncated one.
TEST(ChatActions, BlockBodies)
{
    struct Case {
        std::string body;
        std::vector<ToolCall> calls;
    };
    auto const add_a = call("follow_add", { { "ticker", "A" } });
    // An array, the empty body and an unclosed object all give no calls, while leading words such
    // as "JSON" or "jsonjson" are skipped.
    std::vector<Case> const cases = {
        { R"(["text", {"tool": "follow_add", "ticker": "A"}])", { add_a } },
        { R"({"tool": "follow_add", "ticker": "A"} and then {"tool": "get_ticker", "ticker": "B"})",
            { add_a, call("get_ticker", { { "ticker", "B" } }) } },
        { "  jsonjson\n {\"tool\": \"follow_add\", \"ticker\": \"A\"}", { add_a } },
        { "JSON {\"tool\": \"follow_add\", \"ticker\": \"A\"}", { add_a } },
        // Braces and an escaped quote inside a string do not end the object.
        { R"(x {"tool": "follow_add", "ticker": "A\"}"} } {"tool": "get_ticker", "ticker": "{"})",
            { call("follow_add", { { "ticker", "A\"}" } }), call("get_ticker", { { "ticker", "{" } }) } },
        { R"({"tool": "follow_add", "args": {"tickers": ["X"]}, "note": {"tool": "get_ticker"}} trailing)",
            { call("follow_add", { { "tickers", { "X" } }, { "note", { { "tool", "get_ticker" } } } }) } },
        { "[1, 2]", {} },
        { "", {} },
        { "{\"tool\": \"follow_add\"", {} },
    };
    for (auto const& c : cases)
        EXPECT_EQ(parse_tool_call_json(c.body), c.calls) << c.body;
}

// A string under "tool" is a known name only when it matches exactly; case and a leading space
// both count. When "tool" is not a string, a valid "name" does not rescue the object. A string
// under "arguments" is not parsed and gives empty args.
TEST(ChatActions, ReadingOneCallObject)
{
    struct Case {
        json value;
        std::optional<ToolCall> expected;
    };
    // When "args" is present, its object wins over top-level keys such as "ticker", which are
    // dropped.
    std::vector<Case> const cases = {
        { { { "type", "follow_remove" }, { "tickers", { "XLE", "AMD" } } },
            call("follow_remove", { { "tickers", { "XLE", "AMD" } } }) },
        { { { "tool", "follow_add" }, { "args", { { "ticker", "AMD" } } }, { "ticker", "NVDA" } },
            call("follow_add", { { "ticker", "AMD" } }) },
        { { { "tool", 5 }, { "name", "follow_add" } }, std::nullopt },
        { { { "tool", "Follow_Add" } }, std::nullopt },
        { { { "tool", " follow_add" } }, std::nullopt },
        { json::object(), std::nullopt },
        { json::array({ { { "tool", "follow_add" } } }), std::nullopt },
        { { { "tool", "follow_add" }, { "arguments", "{\"ticker\": \"AMD\"}" } }, call("follow_add", json::object()) },
        // Only the first arguments key counts, and the other two keys are never copied in.
        { { { "name", "get_ticker" }, { "args", nullptr }, { "payload", { { "ticker", "B" } } }, { "type", "x" } },
            call("get_ticker", json::object()) },
        { { { "tool", "get_ticker" } }, call("get_ticker", json::object()) },
    };
    for (auto const& c : cases)
        EXPECT_EQ(read_tool_call(c.value), c.expected) << c.value;
}

// The second argument demands a closing fence: with true, an unclosed fence is not found, and with
// false, it runs to the end. The text before the fence loses its trailing space and the body
// starts after the line feed.
TEST(ChatActions, FenceCutting)
{
    EXPECT_EQ(find_actions_fence("no fence", false), std::nullopt);
    EXPECT_EQ(find_actions_fence("a ```halvorn-actions\nbody", true), std::nullopt);
    EXPECT_EQ(find_actions_fence("a ```halvorn-actions\nbody", false), (ActionsFence { "a", "body" }));
    // No line feed after the opener: the body starts right after it.
    EXPECT_EQ(find_actions_fence("a ```halvorn-actions[1]", false), (ActionsFence { "a", "[1]" }));
    // Only line feeds are taken off the text after the closing fence.
    EXPECT_EQ(find_actions_fence("a\n```halvorn-actions: x\n[1]\n```\n\n\r\n b", true), (ActionsFence { "a\n\r\n b", "[1]\n" }));
}

// A non-empty hint is joined to its summary by " — to reverse: " and ends with a period; an empty
// hint leaves the summary alone, and no changes give no lines.
TEST(ChatActions, UndoHints)
{
    std::vector<AppliedChange> const changes = {
        { "Added NVDA to the Follow List", "remove NVDA to reverse" },
        { "NVDA already followed (no-op)", "nothing to undo" },
        { "follow_add failed: no ticker ids in action", "" },
    };
    EXPECT_EQ(undo_hint_text(changes), (std::vector<std::string> {
        "Added NVDA to the Follow List \u2014 to reverse: remove NVDA to reverse.",
        "NVDA already followed (no-op) \u2014 to reverse: nothing to undo.",
        "follow_add failed: no ticker ids in action",
    }));
    EXPECT_TRUE(undo_hint_text({}).empty());
}
