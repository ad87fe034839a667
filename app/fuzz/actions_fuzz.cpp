// Any bytes as an assistant reply: the tool-call reader never crashes, and every call it gives
// names one of the three tools and carries an object of arguments.

#include <halvorn/app/chat/actions.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(std::vector<halvorn::ToolCall> const& calls)
{
    for (auto const& call : calls) {
        bool const known = call.tool == "follow_add" || call.tool == "follow_remove" || call.tool == "get_ticker";
        if (!known || !call.args.is_object())
            std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const parsed = halvorn::parse_actions_block(text);
    check(parsed.calls);
    if (parsed.visible.size() > text.size())
        std::abort();
    check(halvorn::parse_tool_call_json(text));
    return 0;
}
