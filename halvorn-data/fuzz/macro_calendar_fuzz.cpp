// Any bytes as the hand-edited maintained calendar file: the chooser, the day-source mapping and the
// assembly must never crash and always give a complete context, whatever the document holds.

#include <halvorn/data/macros/context.h>
#include <halvorn/data/macros/provider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Empty until the first call to data_root creates it. It then stays the same for the rest of the
// process and is removed at exit.
std::filesystem::path fuzz_root;

void remove_fuzz_root()
{
    // Runs at exit, where a removal error can only be ignored.
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_root, ignored);
}

// mkdtemp fills in the X's of the writable array in place. The folder is made once, so every input
// reuses it.
std::filesystem::path const& data_root()
{
    if (fuzz_root.empty()) {
        char pattern[] = "/tmp/halvorn-macro-fuzz-XXXXXX";
        char const* made = ::mkdtemp(pattern);
        if (made == nullptr)
            std::abort();
        fuzz_root = made;
        std::filesystem::create_directories(fuzz_root / "data");
        // The empty check guards this call, so the cleanup is registered only once.
        std::atexit(remove_fuzz_root);
    }
    return fuzz_root;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    using namespace halvorn;
    MacroCalendarPaths const paths = macro_calendar_paths_under(data_root());
    {
        // Each input overwrites the maintained file in full. The stream's scope closes it, so the
        // bytes are written before the calendar code reads them.
        std::ofstream out(paths.maintained, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(data), static_cast<std::streamsize>(size));
    }
    // Both the clock and the current time are fixed, so a failure depends only on the input bytes.
    CalendarClock const clock { *parse_plain_calendar_datetime("2026-06-05T09:00:00"),
        *parse_plain_calendar_datetime("2026-06-05T13:00:00") };
    auto const now = ny_from_local(date::year(2026) / date::June / 5, 10, 0);

    // The dates the text names, besides two fixed ones.
    std::vector<std::string> dates { "2026-06-04", "2026-06-05" };
    // Up to four top-level keys from the input join the two fixed dates, so the chooser also sees
    // keys the file itself holds.
    if (auto document = parse_json(std::string_view(reinterpret_cast<char const*>(data), size));
        document && document->is_object())
        for (auto const& item : document->items())
            if (dates.size() < 6)
                dates.push_back(item.key());

    for (std::string const& key : dates) {
        Json const chosen = choose_calendar_source(paths, key, clock, false);
        if (!chosen.is_object() || !chosen.contains("events") || !chosen["events"].is_array()
            || !chosen.contains("source_status") || !chosen.contains("source_detail")
            || !chosen.contains("last_updated"))
            __builtin_trap();
        // A key that is not a date falls back to a fixed day, so assembly still runs for that key.
        auto const day = parse_iso_date(key).value_or(date::year(2026) / date::June / 4);
        Json const context = assemble_macro_context(day, macro_day_source_from_choice(chosen, key), now);
        // The assembled context must have 27 members, and has_events must agree with whether the
        // events list is non-empty.
        if (context.size() != 27 || !context["events"].is_array()
            || context["has_events"].get<bool>() == context["events"].empty())
            __builtin_trap();
    }
    (void)week_has_major_release(paths, "2026-06-07", clock);
    return 0;
}
