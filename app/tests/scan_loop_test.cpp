// The scan loop's cycle under a hand-moved clock and a fake 5-second wait, with a pass that only
// stamps its snapshot: when passes fall, the snapshot's version, the daily pre-market autorun.

#include "recording_shell.h"

#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

using namespace halvorn;
using namespace halvorn::app_test;
using namespace std::chrono_literals;

namespace {

// Turns New York wall-clock parts into an NyDateTime; value() is taken on ny_from_local's result,
// so every time passed here must be one it accepts.
NyDateTime ny(int y, unsigned m, unsigned d, int hh, int mm, int ss = 0)
{
    return ny_from_local(date::year { y } / date::month { m } / date::day { d }, hh, mm, ss).value();
}

// Every shell event with the given name, parsed as JSON in recording order; it covers all
// emissions since the fixture was built.
std::vector<nlohmann::json> payloads(RecordingShell const& shell, std::string_view name)
{
    std::vector<nlohmann::json> out;
    for (auto const& event : shell.events()) {
        if (event.name == name)
            out.push_back(nlohmann::json::parse(event.payload));
    }
    return out;
}

struct ScanCycleTest : ::testing::Test {
    TestApp t;
    // Registered with the app's states in the constructor, so the cycle and the tests share the
    // refresh signal and the stored snapshot.
    std::shared_ptr<ScanShared> shared = std::make_shared<ScanShared>();
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    testkit::TempDir output;
    ManualClock clock;
    std::vector<PassTick> passes;
    std::unique_ptr<ScanCycle> cycle;
    std::shared_ptr<std::atomic<bool>> stop;
    // When true, start leaves the wait unset, so the cycle waits on its own instead of moving the
    // test clock.
    bool real_wait = false;

    ScanCycleTest()
    {
        t.states->manage(shared);
        t.states->manage(jobs);
        // The pre-market job only returns a text and writes no file, so the day's file is still
        // missing after an autorun ends.
        t.bodies->bodies[JobKind::Premarket] = [](App const&, std::string const&) -> ErrorOr<std::string> {
            return std::string("prepared");
        };
    }

    // Must run before any tick or wait, since cycle is null until then. Calling it again replaces
    // the cycle, as the per-case loop below does. stop must already be set, because its pointer is
    // copied into the options here.
    void start(NyDateTime at, PassBody pass = {})
    {
        clock.set(at);
        if (!pass) {
            pass = [this](PassTick const& tick) {
                passes.push_back(tick);
                ScanSnapshot snapshot;
                stamp_snapshot(snapshot, tick.version, clock.now());
                return snapshot;
            };
        }
        ScanCycleOptions options;
        options.clock = &clock;
        options.output_folder = output.path();
        options.stop = stop;
        // A refresh ends the wait at once; otherwise the five seconds pass on the test clock.
        if (!real_wait) {
            options.wait = [this](ScanShared& target, std::chrono::milliseconds period) {
                if (target.refresh.wait_for(0ms))
                    return true;
                // Each unrefreshed wait moves the clock by the full period, so from 10:15:02 the
                // ticks fall at 10:15:07, 10:15:12 and so on, and 10:16's first tick is at
                // 10:16:02.
                clock.advance(period);
                return false;
            };
        }
        cycle = std::make_unique<ScanCycle>(t.app, shared, std::move(options), std::move(pass));
    }

    // Ticks (each followed by its wait) until the clock reaches `until`; returns the passes run.
    int run_until(NyDateTime until)
    {
        int count = 0;
        // No tick runs at until itself, and a clock already at until runs nothing.
        while (clock.now() < until) {
            count += cycle->tick() ? 1 : 0;
            cycle->wait();
        }
        return count;
    }

    std::vector<std::string> autorun_ids()
    {
        // Idling the runtime first lets jobs the cycle started send their job:started events
        // before the list is read; it holds every autorun so far.
        t.runtime->wait_idle();
        std::vector<std::string> ids;
        for (auto const& started : payloads(*t.shell, "job:started"))
            ids.push_back(started["job_id"].get<std::string>());
        return ids;
    }

    void write_premarket_file(std::string const& day)
    {
        std::ofstream(output.path() / ("premarket_prep_" + day + ".csv")) << "\xEF\xBB\xBFTicker\r\n";
    }
};

}

// A fresh cycle passes on its first tick even on a Saturday, and the next half hour of ticks gives
// none. From Sunday 23:59:50 to midnight there are none either, so the Monday 00:00 pass is the
// second emission.
TEST_F(ScanCycleTest, ASaturdayStartPassesOnceThenWaitsForMondaysPreMarket)
{
    start(ny(2025, 3, 8, 10, 0));
    EXPECT_TRUE(cycle->tick());
    cycle->wait();
    EXPECT_EQ(run_until(ny(2025, 3, 8, 10, 30)), 0);

    clock.set(ny(2025, 3, 9, 23, 59, 50));
    EXPECT_EQ(run_until(ny(2025, 3, 10, 0, 0, 0)), 0);
    EXPECT_TRUE(cycle->tick()) << "Monday 00:00 turns the phase to pre-market";

    auto states = payloads(*t.shell, "scan:state");
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]["phase"], "weekend");
    EXPECT_EQ(states[0]["market_hours"], false);
    EXPECT_EQ(states[1]["phase"], "pre_market");
    EXPECT_EQ(states[1]["version"], 2);
}

// Ticks fall at :02, :07 and so on of each minute, so the passes run at 10:15:02 through 10:18:02.
// The last counts because run_until stops only at 10:18:03.
TEST_F(ScanCycleTest, DuringTheSessionOnePassPerNewYorkMinuteAtTheFirstTickOfTheMinute)
{
    start(ny(2025, 3, 10, 10, 15, 2));
    EXPECT_EQ(run_until(ny(2025, 3, 10, 10, 18, 3)), 4);
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].tick_time, ny(2025, 3, 10, 10, 15, 2));
    EXPECT_EQ(passes[1].tick_time, ny(2025, 3, 10, 10, 16, 2));
    EXPECT_EQ(passes[3].tick_time, ny(2025, 3, 10, 10, 18, 2));
    auto states = payloads(*t.shell, "scan:state");
    ASSERT_EQ(states.size(), 4u);
    for (std::size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(states[i]["version"], i + 1);
    EXPECT_EQ(states[0]["as_of"], "2025-03-10T10:15:02-04:00");
    EXPECT_EQ(states[0]["phase"], "rth");
    EXPECT_EQ(states[0]["market_hours"], true);
}

// From 11:02:00 to 11:02:30 only the :00 tick of six passes. The refresh ends the wait without
// moving the clock and clears the minute key, so a second pass follows within the same minute. The
// two ticks from 19:59:50 give one more pass, version 3.
TEST_F(ScanCycleTest, ARefreshForcesAPassWithinTheMinuteOnlyWhileTheMarketIsOpen)
{
    start(ny(2025, 3, 10, 11, 2, 0));
    EXPECT_EQ(run_until(ny(2025, 3, 10, 11, 2, 30)), 1);
    shared->refresh.notify_one();
    cycle->wait();
    EXPECT_FALSE(cycle->state().last_minute_key);
    EXPECT_EQ(clock.now(), ny(2025, 3, 10, 11, 2, 30)) << "the refresh ended the wait at once";
    EXPECT_TRUE(cycle->tick());
    EXPECT_EQ(cycle->state().pass_counter, 2u);

    clock.set(ny(2025, 3, 10, 19, 59, 50));
    EXPECT_EQ(run_until(ny(2025, 3, 10, 20, 0, 0)), 1) << "16:00 and later: one pass for the phase change";
    shared->refresh.notify_one();
    cycle->wait();
    EXPECT_FALSE(cycle->tick()) << "at 20:00 a refresh only brings the tick forward";
    EXPECT_EQ(payloads(*t.shell, "scan:state").back()["version"], 3);
}

// The first pass raises the refresh, so the wait after it returns at once. The clock has not
// moved, and the second pass has the same tick time and the next version.
TEST_F(ScanCycleTest, ARefreshDuringAPassMakesTheNextPassFollowAtOnce)
{
    start(ny(2025, 3, 10, 11, 0, 10), [this](PassTick const& tick) {
        passes.push_back(tick);
        if (passes.size() == 1)
            shared->refresh.notify_one();
        ScanSnapshot snapshot;
        stamp_snapshot(snapshot, tick.version, clock.now());
        return snapshot;
    });
    EXPECT_TRUE(cycle->tick());
    cycle->wait();
    EXPECT_TRUE(cycle->tick());
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[1].tick_time, passes[0].tick_time);
    EXPECT_EQ(passes[1].version, 2u);
}

// Ticks from 9:29:55 give three passes: the first tick, the 9:30:00 tick where market_hours turns
// on under the holiday phase, and one in 9:31. The holiday also starts no autorun.
TEST_F(ScanCycleTest, AWeekdayHolidayRunsMinutePassesWhileThePhaseReadsHoliday)
{
    start(ny(2025, 7, 4, 9, 29, 55));
    EXPECT_EQ(run_until(ny(2025, 7, 4, 9, 32, 0)), 3);
    auto states = payloads(*t.shell, "scan:state");
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["market_hours"], false);
    EXPECT_EQ(states[1]["phase"], "holiday");
    EXPECT_EQ(states[1]["market_hours"], true);
    EXPECT_EQ(states[1]["as_of"], "2025-07-04T09:30:00-04:00");
    EXPECT_TRUE(autorun_ids().empty());
}

// A throwing pass stores no snapshot, so each tick at 20:00:00, :05 and :10 tries again. Each
// failure is one stderr line and nothing is emitted, yet pass_counter still counts all three.
TEST_F(ScanCycleTest, WithoutASnapshotEveryTickPasses)
{
    int attempts = 0;
    start(ny(2025, 3, 10, 20, 0), [&](PassTick const&) -> ScanSnapshot {
        ++attempts;
        throw std::runtime_error("fetch blew up");
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_until(ny(2025, 3, 10, 20, 0, 15)), 3);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(attempts, 3);
    EXPECT_NE(err.find("scheduler: pass failed: internal error: fetch blew up\n"), std::string::npos) << err;
    EXPECT_TRUE(payloads(*t.shell, "scan:state").empty());
    EXPECT_EQ(cycle->state().pass_counter, 3u);
}

// At Monday 20:00:00 the output folder has no pre-market file, so the first tick starts an autorun
// whose id carries that time. From 23:59:58 the ticks fall at 23:59:58 and 00:00:03, so the new
// weekday's id ends in 000003.
TEST_F(ScanCycleTest, AutorunOncePerWeekdayWhenTheDaysPremarketFileIsMissing)
{
    start(ny(2025, 3, 10, 20, 0, 0));
    run_until(ny(2025, 3, 10, 20, 1, 0));
    EXPECT_EQ(autorun_ids(), std::vector<std::string> { "job-autorun-20250310200000" });
    EXPECT_EQ(cycle->state().autorun_date, ny(2025, 3, 10, 0, 0).local_date());

    // The job ended without writing the file: no second attempt that date.
    EXPECT_TRUE((*jobs->running.lock())->empty());
    run_until(ny(2025, 3, 10, 20, 2, 0));
    EXPECT_EQ(autorun_ids().size(), 1u);

    // Over midnight into the next weekday.
    clock.set(ny(2025, 3, 10, 23, 59, 58));
    run_until(ny(2025, 3, 11, 0, 0, 10));
    EXPECT_EQ(autorun_ids(), (std::vector<std::string> { "job-autorun-20250310200000", "job-autorun-20250311000003" }));
}

// The fixture is shared by the cases: start replaces the cycle, but written files and the event
// list stay, so one stray autorun fails every later case. Only the weekday with its file records
// an autorun date.
TEST_F(ScanCycleTest, NoAutorunWithTheFileOnAWeekendOrAHoliday)
{
    struct Case {
        NyDateTime at;
        bool file;
    };
    for (auto const& c : { Case { ny(2025, 3, 10, 8, 0), true }, Case { ny(2025, 3, 8, 8, 0), false },
             Case { ny(2025, 3, 9, 8, 0), false }, Case { ny(2025, 12, 25, 8, 0), false } }) {
        std::string day = date_compact(c.at.local_date());
        if (c.file)
            write_premarket_file(day);
        start(c.at);
        run_until(c.at);
        cycle->tick();
        EXPECT_TRUE(autorun_ids().empty()) << day;
        EXPECT_EQ(cycle->state().autorun_date.has_value(), c.file) << day;
    }
}

// A pre-market job already registered makes the 7:00 tick skip the autorun and keep the entry.
// Clearing the registry brings no autorun that date; the next weekday's tick starts one.
TEST_F(ScanCycleTest, ARunningPremarketJobSkipsTheAutorunForThatDate)
{
    (**jobs->running.lock())[JobKind::Premarket] = "job-1741600000000-Premarket";
    start(ny(2025, 3, 10, 7, 0));
    cycle->tick();
    EXPECT_TRUE(autorun_ids().empty());
    EXPECT_EQ((**jobs->running.lock()).at(JobKind::Premarket), "job-1741600000000-Premarket");

    // The user's job ends; the date was checked already.
    (*jobs->running.lock())->clear();
    cycle->wait();
    cycle->tick();
    EXPECT_TRUE(autorun_ids().empty());

    clock.set(ny(2025, 3, 11, 7, 0));
    cycle->tick();
    EXPECT_EQ(autorun_ids(), std::vector<std::string> { "job-autorun-20250311070000" });
}

// Throwing while the registry guard is held is what this test counts as poisoning; the tick after
// it starts no autorun and writes nothing to stderr.
TEST_F(ScanCycleTest, APoisonedJobRegistrySkipsTheAutorunSilently)
{
    try {
        auto guard = jobs->running.lock();
        throw 1;
    } catch (int) {
    }
    start(ny(2025, 3, 10, 7, 0));
    ::testing::internal::CaptureStderr();
    cycle->tick();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(autorun_ids().empty());
}

// With the real wait and two refreshes per pass, the in-flight count never exceeds one. Version 3
// throws and version 8 sets stop, so seven states are emitted: versions 1, 2 and 4 to 8. The
// 60-second bound ends the test if the loop hangs.
TEST_F(ScanCycleTest, TheLoopRunsOnItsOwnThreadOnePassAtATimeAndSurvivesABrokenPass)
{
    std::atomic<int> in_flight { 0 };
    std::atomic<int> most { 0 };
    stop = std::make_shared<std::atomic<bool>>(false);
    real_wait = true;
    start(ny(2025, 3, 10, 10, 0), [&](PassTick const& tick) {
        most = std::max(most.load(), ++in_flight);
        // Refreshes arrive while the pass runs: each ends the next wait at once, none starts a
        // pass beside this one.
        shared->refresh.notify_one();
        shared->refresh.notify_one();
        std::this_thread::sleep_for(1ms);
        --in_flight;
        if (tick.version == 3)
            throw std::runtime_error("third pass broke");
        if (tick.version == 8)
            stop->store(true);
        ScanSnapshot snapshot;
        stamp_snapshot(snapshot, tick.version, clock.now());
        return snapshot;
    });
    std::promise<void> ended;
    ::testing::internal::CaptureStderr();
    t.runtime->spawn_long([&] {
        cycle->run();
        ended.set_value();
    });
    ASSERT_EQ(ended.get_future().wait_for(60s), std::future_status::ready);
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(err, "scheduler: pass failed: internal error: third pass broke\n");
    auto states = payloads(*t.shell, "scan:state");
    ASSERT_EQ(states.size(), 7u);
    EXPECT_EQ(states[2]["version"], 4);
    EXPECT_EQ(states.back()["version"], 8);
}

// The shell's emit always reports failure; publish_snapshot writes one stderr line and still
// stores the snapshot, which is read here under its shared lock.
TEST_F(ScanCycleTest, AFailedEmissionIsOneLineAndTheSnapshotStaysStored)
{
    struct DeafShell : RecordingShell {
        bool emit(std::string_view, std::string) override { return false; }
    };
    auto deaf = std::make_shared<DeafShell>();
    App app(deaf, t.runtime, t.states, t.bodies);
    ScanSnapshot snapshot;
    stamp_snapshot(snapshot, 7, ny(2025, 3, 10, 9, 31, 2));
    ::testing::internal::CaptureStderr();
    publish_snapshot(app, *shared, snapshot);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "scheduler: emit failed: no window to receive the event\n");
    std::shared_lock lock(shared->snapshot_lock);
    ASSERT_TRUE(shared->snapshot);
    EXPECT_EQ(shared->snapshot->version, 7u);
    EXPECT_EQ(shared->snapshot->as_of, "2025-03-10T09:31:02-04:00");
}

// 2025-11-03 09:31:07 New York time gives the minute key without seconds and an id that runs the
// date and time together.
TEST(ScanLoopTexts, MinuteKeyAndAutorunIdAreNewYorkWallClock)
{
    auto t = ny(2025, 11, 3, 9, 31, 7);
    EXPECT_EQ(scan_minute_key(t), "2025-11-03 09:31");
    EXPECT_EQ(autorun_job_id(t), "job-autorun-20251103093107");
}
