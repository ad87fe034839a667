#pragma once

// The background jobs: their kinds, the registry of running ones, and the runner that reports a
// job's life to the page as "job:started", "job:log", then "job:done" or "job:error".

#include <halvorn/app/runtime/runtime.h>
#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace halvorn {

class App;

enum class JobKind {
    Premarket,
    PostSession,
    IntradayLeader,
    BreadthRefresh,
    MacroRefresh,
};

inline constexpr std::array<JobKind, 5> JOB_KINDS = {
    JobKind::Premarket, JobKind::PostSession, JobKind::IntradayLeader, JobKind::BreadthRefresh,
    JobKind::MacroRefresh,
};

// "premarket", "post_session", ...: what the page sends and the events carry.
std::string_view job_kind_wire_name(JobKind kind);
// "Premarket", "PostSession", ...: the kind's name inside a job id.
std::string_view job_kind_variant_name(JobKind kind);
// "Premarket prep", "Post-session review", ...
std::string_view job_kind_label(JobKind kind);

nlohmann::json job_kind_to_value(JobKind kind);
// The wire name as a string, or an object {"<wire name>": null}; anything else is refused with
// the JSON reader's wording (an unknown name lists the five wire names in order).
ErrorOr<JobKind> parse_job_kind(nlohmann::json const& value);

inline constexpr char const* JOB_STATE_POISONED = "job state lock poisoned";

// Running jobs: kind -> id of the job of that kind that runs now.
struct JobState {
    PoisoningMutex<std::unordered_map<JobKind, std::string>> running;
};

// "job-{ms}-{VariantName}"; the milliseconds are 0 for a clock before 1970.
std::string make_job_id(std::chrono::system_clock::time_point now, JobKind kind);

// A job body: the summary on success, the error text on failure. Progress goes out through
// emit_job_log.
using JobBody = std::function<ErrorOr<std::string>(App const& app, std::string const& job_id)>;

// The bodies of the kinds that have one; a kind without a body cannot be started.
struct JobBodies {
    std::unordered_map<JobKind, JobBody> bodies;
    JobBody const* find(JobKind kind) const;
};

// The app's body of a kind; nothing when the kind has none or the app has no bodies at all.
JobBody const* find_job_body(App const& app, JobKind kind);

// The bodies built into the program.
JobBodies default_job_bodies();

// The body of the job_run command: forms the id, refuses a kind that is running or has no body,
// registers the job and spawns its runner.
ErrorOr<std::string> start_job(App const& app, JobState& jobs, JobKind kind);
// The scan loop's autorun: registers and spawns unless the kind is running (or the lock is
// poisoned, or the kind has no body); silent either way. True when it started the job.
bool start_autorun_job(App const& app, JobState& jobs, JobKind kind, std::string const& job_id);

// Starts run_job as a detached long task.
void spawn_job(App const& app, JobKind kind, std::string job_id);
void run_job(App const& app, JobKind kind, std::string const& job_id);
bool emit_job_log(App const& app, std::string const& job_id, std::string const& line);

}
