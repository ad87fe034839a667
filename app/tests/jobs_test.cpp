/*
 * Tests the job runner: the names and JSON parsing of the job kinds, the job id format, and
 * starting jobs through start_job and start_autorun_job on a TestApp whose recording shell
 * captures every emitted event. The fixture registers one shared JobState with the app's states,
 * so the runner and the test use the same registry of running kinds. Each test plugs in bodies per
 * kind through t.bodies. A promise can hold a body open while the kind must stay running. Bodies
 * run on the runtime's threads, so events are read only after wait_for_events or
 * runtime->wait_idle.
 */
#include "recording_shell.h"

#include <halvorn/app/jobs/runner.h>

#include <gtest/gtest.h>

#include <future>
#include <regex>

using namespace halvorn;
using namespace halvorn::app_test;

namespace {

// Tail of every unknown-variant error: the wire names in JOB_KINDS order, so adding or reordering
// a kind changes this text too.
std::string const FIVE_NAMES
    = "expected one of `premarket`, `post_session`, `intraday_leader`, `breadth_refresh`, `macro_refresh`";

}

TEST(JobKind, NamesInTableOrder)
{
    // Wire name, variant name and label for each index; the order must match JOB_KINDS, because
    // the loop also checks that each kind's integer value equals its position.
    std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        { "premarket", "Premarket", "Premarket prep" },
        { "post_session", "PostSession", "Post-session review" },
        { "intraday_leader", "IntradayLeader", "Intraday leaderboard" },
        { "breadth_refresh", "BreadthRefresh", "Breadth refresh" },
        { "macro_refresh", "MacroRefresh", "Macro calendar refresh" },
    };
    for (std::size_t i = 0; i < JOB_KINDS.size(); ++i) {
        auto kind = JOB_KINDS[i];
        EXPECT_EQ(static_cast<std::size_t>(kind), i);
        EXPECT_EQ(job_kind_wire_name(kind), std::get<0>(expected[i]));
        EXPECT_EQ(job_kind_variant_name(kind), std::get<1>(expected[i]));
        EXPECT_EQ(job_kind_label(kind), std::get<2>(expected[i]));
        // A kind's JSON form is its wire name as a bare string (premarket dumps as "premarket"
        // with quotes), and the next line checks that parsing it gives the same kind back.
        EXPECT_EQ(job_kind_to_value(kind).dump(), "\"" + std::get<0>(expected[i]) + "\"");
        EXPECT_EQ(parse_job_kind(job_kind_to_value(kind)).value(), kind);
    }
}

TEST(JobKind, ParsingAcceptsTheWireNameOrItsObjectFormOnly)
{
    struct Case {
        char const* json;
        std::optional<JobKind> kind;
        std::string error;
    };
    // Only two shapes parse: a bare wire-name string, or an object with exactly one wire-name key
    // whose value is null. Names must match exactly, so the variant spelling "Premarket" fails.
    // The error text tells a bad name or a bad value inside an accepted shape apart from a wrong
    // top-level type.
    std::vector<Case> cases = {
        { R"("premarket")", JobKind::Premarket, "" },
        { R"({"macro_refresh":null})", JobKind::MacroRefresh, "" },
        { R"("Premarket")", std::nullopt, "unknown variant `Premarket`, " + FIVE_NAMES },
        { R"("pre_market")", std::nullopt, "unknown variant `pre_market`, " + FIVE_NAMES },
        { R"({"nightly":null})", std::nullopt, "unknown variant `nightly`, " + FIVE_NAMES },
        { R"({"macro_refresh":1})", std::nullopt, "invalid type: integer `1`, expected unit variant" },
        { R"({"premarket":null,"macro_refresh":null})", std::nullopt,
            "invalid value: map, expected map with a single key" },
        { R"(3)", std::nullopt, "invalid type: integer `3`, expected string or map" },
        { R"(null)", std::nullopt, "invalid type: null, expected string or map" },
        { R"(["premarket"])", std::nullopt, "invalid type: sequence, expected string or map" },
    };
    for (auto const& c : cases) {
        auto parsed = parse_job_kind(nlohmann::json::parse(c.json));
        if (c.kind) {
            EXPECT_EQ(parsed.value(), *c.kind) << c.json;
        } else {
            // ASSERT, not EXPECT, so that error() is never read from a result that parsed.
            ASSERT_FALSE(parsed) << c.json;
            EXPECT_EQ(parsed.error(), c.error) << c.json;
        }
    }
}

TEST(JobId, MillisecondsThenTheVariantName)
{
    using namespace std::chrono;
    // The id is "job-", the milliseconds since the epoch, "-", and the variant name, not the wire
    // name.
    EXPECT_EQ(make_job_id(system_clock::time_point(milliseconds(1718721000123)), JobKind::PostSession),
        "job-1718721000123-PostSession");
    // A time before the epoch gives 0 in the id: -5000 ms becomes "job-0-Premarket".
    EXPECT_EQ(make_job_id(system_clock::time_point(milliseconds(-5000)), JobKind::Premarket), "job-0-Premarket");
}

namespace {

// The test and the app share the JobState; managing it in the constructor lets the runner register
// kinds in the same running map the tests inspect.
struct JobFixture : ::testing::Test {
    TestApp t;
    std::shared_ptr<JobState> jobs = std::make_shared<JobState>();
    JobFixture() { t.states->manage(jobs); }
};

}

TEST_F(JobFixture, ASecondStartOfARunningKindIsRefusedAndTheFourEventsComeInOrder)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    // The body blocks on the shared future between its two log lines, so PostSession is still
    // registered as running when the second start is tried.
    t.bodies->bodies[JobKind::PostSession] = [released](App const& app, std::string const& id) -> ErrorOr<std::string> {
        emit_job_log(app, id, "  loading bars");
        released.wait();
        emit_job_log(app, id, "  grading trades");
        return std::string("post-session review written");
    };

    auto first = start_job(t.app, *jobs, JobKind::PostSession);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(std::regex_match(*first, std::regex("job-[0-9]+-PostSession")));

    auto second = start_job(t.app, *jobs, JobKind::PostSession);
    // The refusal names the kind by its label, not by its wire name.
    EXPECT_EQ(second.error(), "Post-session review is already running");

    release.set_value();
    // Releasing the body lets it finish, giving exactly four events in order: started, two log
    // lines, done.
    auto events = t.shell->wait_for_events(4);
    ASSERT_EQ(events.size(), 4u);
    std::string const& id = *first;
    EXPECT_EQ(events[0].name, "job:started");
    // Payloads are compared as exact strings, with their keys in sorted order.
    EXPECT_EQ(events[0].payload,
        R"({"job_id":")" + id + R"(","kind":"post_session","label":"Post-session review"})");
    EXPECT_EQ(events[1].name, "job:log");
    EXPECT_EQ(events[1].payload, R"({"job_id":")" + id + R"(","line":"  loading bars"})");
    EXPECT_EQ(events[2].payload, R"({"job_id":")" + id + R"(","line":"  grading trades"})");
    EXPECT_EQ(events[3].name, "job:done");
    EXPECT_EQ(events[3].payload,
        R"({"job_id":")" + id + R"(","kind":"post_session","summary":"post-session review written"})");

    // The entry went before the final event: the kind starts again at once.
    t.runtime->wait_idle();
    // wait_idle first drains the runner's task, so the restart is not racing the end of the first
    // run.
    EXPECT_TRUE(start_job(t.app, *jobs, JobKind::PostSession));
}

TEST_F(JobFixture, AFailingOrThrowingBodyEndsWithJobError)
{
    t.bodies->bodies[JobKind::BreadthRefresh] = [](App const&, std::string const&) -> ErrorOr<std::string> {
        // An error value from the body becomes the "error" field unchanged.
        return fail(std::string("HTTP 503"));
    };
    t.bodies->bodies[JobKind::MacroRefresh] = [](App const&, std::string const&) -> ErrorOr<std::string> {
        // An exception that escapes the body still ends in job:error, its message prefixed with
        // "internal error: ".
        throw std::runtime_error("calendar file vanished");
    };
    // Waiting idle between the two starts keeps their events apart: indices 0 and 1 belong to
    // breadth, 2 and 3 to macro.
    auto breadth = start_job(t.app, *jobs, JobKind::BreadthRefresh).value();
    t.runtime->wait_idle();
    auto macro = start_job(t.app, *jobs, JobKind::MacroRefresh).value();
    t.runtime->wait_idle();

    auto events = t.shell->events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].name, "job:error");
    EXPECT_EQ(events[1].payload, R"({"error":"HTTP 503","job_id":")" + breadth + R"(","kind":"breadth_refresh"})");
    EXPECT_EQ(events[3].name, "job:error");
    EXPECT_EQ(events[3].payload,
        R"({"error":"internal error: calendar file vanished","job_id":")" + macro + R"(","kind":"macro_refresh"})");
    // Both failed runs removed their entries, so the registry is empty again.
    EXPECT_TRUE((*jobs->running.lock())->empty());
}

TEST_F(JobFixture, AKindWithoutABodyIsNotStarted)
{
    // IntradayLeader has no body in t.bodies, so the start is refused before anything is
    // registered or emitted.
    auto refused = start_job(t.app, *jobs, JobKind::IntradayLeader);
    EXPECT_EQ(refused.error(), "Intraday leaderboard is not available yet in this build");
    EXPECT_TRUE((*jobs->running.lock())->empty());
    EXPECT_TRUE(t.shell->events().empty());
}

TEST_F(JobFixture, AutorunSkipsSilentlyWhileThePremarketJobRuns)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    t.bodies->bodies[JobKind::Premarket] = [released](App const&, std::string const&) -> ErrorOr<std::string> {
        released.wait();
        return std::string("done");
    };
    // An autorun start uses the id it is given and reports only a bool. A second autorun for a
    // running kind returns false without an error text, while start_job for that kind still
    // returns its refusal message.
    EXPECT_TRUE(start_autorun_job(t.app, *jobs, JobKind::Premarket, "job-autorun-20260616091500"));
    EXPECT_FALSE(start_autorun_job(t.app, *jobs, JobKind::Premarket, "job-autorun-20260616091505"));
    EXPECT_EQ(start_job(t.app, *jobs, JobKind::Premarket).error(), "Premarket prep is already running");
    release.set_value();
    auto events = t.shell->wait_for_events(2);
    // The started event carries the caller's id, not one made by make_job_id.
    EXPECT_EQ(events[0].payload, R"({"job_id":"job-autorun-20260616091500","kind":"premarket","label":"Premarket prep"})");
}

TEST_F(JobFixture, APoisonedRegistryRefusesEveryStart)
{
    t.bodies->bodies[JobKind::Premarket] = [](App const&, std::string const&) -> ErrorOr<std::string> {
        return std::string("done");
    };
    // Once the lock is poisoned, both entry points refuse and no event is emitted.
    jobs->running.poison();
    EXPECT_EQ(start_job(t.app, *jobs, JobKind::Premarket).error(), "job state lock poisoned");
    EXPECT_FALSE(start_autorun_job(t.app, *jobs, JobKind::Premarket, "job-autorun-1"));
    EXPECT_TRUE(t.shell->events().empty());
}
