// The day macro context from a maintained calendar of realistic size: 90 dated days of five rows,
// read, parsed and assembled on every call as the pre-market run does.

#include <halvorn/data/macros/context.h>
#include <halvorn/data/macros/provider.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace halvorn;

struct Fixture {
    std::filesystem::path root;
    MacroCalendarPaths paths;

    Fixture()
    {
        char pattern[] = "/tmp/halvorn-macro-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        paths = macro_calendar_paths_under(root);
        Json document = { { "_meta",
            { { "refresh_status", "OFFICIAL_SOURCES" }, { "refreshed_at", "2026-06-03T18:00:00" } } } };
        Date day { date::year { 2026 }, date::April, date::day { 1 } };
        for (int i = 0; i < 90; ++i, day = add_days(day, 1)) {
            Json rows = Json::array();
            for (auto const* name : { "Initial Jobless Claims", "CPI (Consumer Price Index)",
                     "ISM Services PMI", "Fed Governor Speaks", "Wholesale Inventories" })
                rows.push_back(
                    { { "name", name }, { "time_et", "08:30" }, { "source", "bls" }, { "country", "US" } });
            document[date_iso(day)] = rows;
        }
        std::filesystem::create_directories(paths.maintained.parent_path());
        std::ofstream(paths.maintained) << document.dump(2);
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

void BM_BuildMacroContext(benchmark::State& state)
{
    Fixture const fixture;
    ManualClock const clock { *ny_from_local(
        Date { date::year { 2026 }, date::June, date::day { 5 } }, 9, 0) };
    Date const day { date::year { 2026 }, date::June, date::day { 4 } };
    auto const now = clock.now();
    for (auto _ : state)
        benchmark::DoNotOptimize(build_macro_context(fixture.paths, day, now, clock));
}
BENCHMARK(BM_BuildMacroContext)->Unit(benchmark::kMicrosecond);

// A week the file does not list: all five days read the file and find nothing.
void BM_WeekHasMajorRelease(benchmark::State& state)
{
    Fixture const fixture;
    CalendarClock const clock = calendar_clock_at(real_clock().utc_now());
    for (auto _ : state)
        benchmark::DoNotOptimize(week_has_major_release(fixture.paths, "2026-08-14", clock));
}
BENCHMARK(BM_WeekHasMajorRelease)->Unit(benchmark::kMicrosecond);

}
