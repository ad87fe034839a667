/*
 * Maps each job kind to its wire, variant and display names, parses kinds from JSON, and starts
 * and runs jobs. start_job and start_autorun_job record a kind in the shared running map under its
 * lock, and only then hand the run to the long-task pool. run_job emits job:started, runs the
 * kind's body, removes the kind from the running map and emits job:done or job:error. A kind stays
 * in the map from registration until its run ends, and that keeps a second run of the same kind
 * from starting.
 */
#include <halvorn/app/jobs/breadth_refresh.h>
#include <halvorn/app/jobs/intraday_leader.h>
#include <halvorn/app/jobs/macro_refresh.h>
#include <halvorn/app/jobs/post_session.h>
#include <halvorn/app/jobs/premarket.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/json_refusal.h>
#include <halvorn/data/breadth/context_run.h>

#include <fmt/format.h>

#include <algorithm>

namespace halvorn {

namespace {

// One row per kind: wire is the JSON spelling, variant goes into job ids and label into
// user-facing messages.
struct KindNames {
    JobKind kind;
    std::string_view wire;
    std::string_view variant;
    std::string_view label;
};

// names_of indexes this array by the kind's numeric value, so each row must sit at the position
// that equals its kind's value.
constexpr std::array<KindNames, 5> KIND_NAMES = { {
    { JobKind::Premarket, "premarket", "Premarket", "Premarket prep" },
    { JobKind::PostSession, "post_session", "PostSession", "Post-session review" },
    { JobKind::IntradayLeader, "intraday_leader", "IntradayLeader", "Intraday leaderboard" },
    { JobKind::BreadthRefresh, "breadth_refresh", "BreadthRefresh", "Breadth refresh" },
    { JobKind::MacroRefresh, "macro_refresh", "MacroRefresh", "Macro calendar refresh" },
} };

KindNames const& names_of(JobKind kind)
{
    return KIND_NAMES[static_cast<std::size_t>(kind)];
}

std::string unknown_variant_text(std::string_view name)
{
    return fmt::format("unknown variant `{}`, expected one of `premarket`, `post_session`, `intraday_leader`, "
                       "`breadth_refresh`, `macro_refresh`",
        name);
}

// Exact comparison, so a name that differs in case or spacing gives nullopt.
std::optional<JobKind> kind_by_wire_name(std::string_view name)
{
    for (auto const& names : KIND_NAMES) {
        if (names.wire == name)
            return names.kind;
    }
    return std::nullopt;
}

}

std::string_view job_kind_wire_name(JobKind kind)
{
    return names_of(kind).wire;
}

std::string_view job_kind_variant_name(JobKind kind)
{
    return names_of(kind).variant;
}

std::string_view job_kind_label(JobKind kind)
{
    return names_of(kind).label;
}

nlohmann::json job_kind_to_value(JobKind kind)
{
    return std::string(job_kind_wire_name(kind));
}

// Accepts a bare string such as "premarket", or a one-key object whose value is null such as
// {"premarket": null}. An object with zero or two keys, a non-null inner value, or any other JSON
// type is an error.
ErrorOr<JobKind> parse_job_kind(nlohmann::json const& value)
{
    if (value.is_string()) {
        auto const& name = value.get_ref<std::string const&>();
        if (auto kind = kind_by_wire_name(name))
            return *kind;
        return fail(unknown_variant_text(name));
    }
    if (value.is_object()) {
        if (value.size() != 1)
            return fail(std::string("invalid value: map, expected map with a single key"));
        auto entry = value.begin();
        auto const& name = entry.key();
        auto const& inner = entry.value();
        auto kind = kind_by_wire_name(name);
        if (!kind)
            return fail(unknown_variant_text(name));
        if (!inner.is_null())
            return fail(invalid_type_text(inner, "unit variant"));
        return *kind;
    }
    return fail(invalid_type_text(value, "string or map"));
}

// Builds ids such as job-1500-Premarket for a time 1500 ms past the epoch; a time before the epoch
// is clamped to 0.
std::string make_job_id(std::chrono::system_clock::time_point now, JobKind kind)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return fmt::format("job-{}-{}", std::max<long long>(ms, 0), job_kind_variant_name(kind));
}

// A kind with no entry and a kind mapped to an empty function both count as absent, so callers
// only need to test the pointer.
JobBody const* JobBodies::find(JobKind kind) const
{
    auto found = bodies.find(kind);
    if (found == bodies.end() || !found->second)
        return nullptr;
    return &found->second;
}

// Returns null when the app carries no body registry at all.
JobBody const* find_job_body(App const& app, JobKind kind)
{
    auto const* bodies = app.job_bodies();
    return bodies ? bodies->find(kind) : nullptr;
}

JobBodies default_job_bodies()
{
    // Each kind's body arrives with the subsystem that does its work.
    JobBodies bodies;
    bodies.bodies[JobKind::PostSession] = post_session_job_body();
    bodies.bodies[JobKind::IntradayLeader] = intraday_leader_job_body();
    bodies.bodies[JobKind::Premarket] = premarket_job_body();
    bodies.bodies[JobKind::BreadthRefresh] = breadth_refresh_body(BreadthSettings {});
    bodies.bodies[JobKind::MacroRefresh] = macro_refresh_job_body();
    return bodies;
}

// The body check runs before the lock is taken, so an unavailable kind is reported without
// touching the running map. The kind is inserted before spawn_job, so a second start that arrives
// before the first run begins is already refused.
ErrorOr<std::string> start_job(App const& app, JobState& jobs, JobKind kind)
{
    auto id = make_job_id(std::chrono::system_clock::now(), kind);
    if (!find_job_body(app, kind))
        return fail(fmt::format("{} is not available yet in this build", job_kind_label(kind)));
    {
        auto running = jobs.running.lock();
        // If the running map's lock cannot be taken, the start fails rather than running a job
        // that nothing tracks.
        if (!running)
            return fail(std::string(JOB_STATE_POISONED));
        if ((*running)->contains(kind))
            return fail(fmt::format("{} is already running", job_kind_label(kind)));
        (*running)->emplace(kind, id);
    }
    spawn_job(app, kind, id);
    return id;
}

// Does the same registration as start_job but uses an id chosen by the caller, and reports every
// refusal only as false.
bool start_autorun_job(App const& app, JobState& jobs, JobKind kind, std::string const& job_id)
{
    if (!find_job_body(app, kind))
        return false;
    {
        auto running = jobs.running.lock();
        if (!running || (*running)->contains(kind))
            return false;
        (*running)->emplace(kind, job_id);
    }
    spawn_job(app, kind, job_id);
    return true;
}

void spawn_job(App const& app, JobKind kind, std::string job_id)
{
    // The lambda holds its own copies of app and the job id, so the task does not depend on the
    // caller's frame.
    app.runtime().spawn_long([app, kind, job_id = std::move(job_id)] { run_job(app, kind, job_id); });
}

void run_job(App const& app, JobKind kind, std::string const& job_id)
{
    nlohmann::json started;
    started["job_id"] = job_id;
    started["kind"] = job_kind_to_value(kind);
    started["label"] = std::string(job_kind_label(kind));
    app.emit("job:started", started);

    // outcome keeps this error when no body is found at run time, so that case still ends in
    // job:error.
    ErrorOr<std::string> outcome = fail(fmt::format("{} is not available yet in this build", job_kind_label(kind)));
    if (auto const* body = find_job_body(app, kind))
        outcome = run_catching([&] { return (*body)(app, job_id); });

    // The kind is removed before the final event is sent, so a listener that reacts to job:done or
    // job:error can start the same kind again at once.
    if (auto jobs = app.state<JobState>()) {
        if (auto running = jobs->running.lock())
            (*running)->erase(kind);
    }

    nlohmann::json end;
    end["job_id"] = job_id;
    end["kind"] = job_kind_to_value(kind);
    if (outcome) {
        end["summary"] = *outcome;
        app.emit("job:done", end);
    } else {
        end["error"] = outcome.error();
        app.emit("job:error", end);
    }
}

// Returns the result of app.emit; the premarket body ignores it.
bool emit_job_log(App const& app, std::string const& job_id, std::string const& line)
{
    nlohmann::json payload;
    payload["job_id"] = job_id;
    payload["line"] = line;
    return app.emit("job:log", payload);
}

}
