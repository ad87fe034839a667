/*
 * Drives a periodic scan. Each tick reads the clock, decides whether a full pass is due, runs the
 * once-per-trading-day pre-market autorun check, and then waits. A due pass runs through the
 * injected pass body. Its snapshot is published by swapping the shared pointer under the exclusive
 * lock and emitting it as a "scan:state" event; failures are logged rather than thrown. ScanCycle
 * keeps its bookkeeping (last phase, last minute key, pass counter, autorun date) in m_state,
 * while the published snapshot lives in ScanShared guarded by snapshot_lock. Clock, wait hook and
 * stop flag come from the options, and the constructor fills in defaults.
 */
#include <halvorn/app/jobs.h>
#include <halvorn/app/scan_loop.h>
#include <halvorn/app/scan_snapshot.h>

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace halvorn {

void scan_log(std::string_view line)
{
    // One write per line, so lines of concurrent tasks never interleave.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Minute resolution, so every tick within the same clock minute yields the same key; tick compares
// it with the last pass's key to decide whether an open market needs a new pass.
std::string scan_minute_key(NyDateTime const& time)
{
    return time.format("%Y-%m-%d %H:%M");
}

std::string autorun_job_id(NyDateTime const& time)
{
    return "job-autorun-" + time.format("%Y%m%d%H%M%S");
}

void stamp_snapshot(ScanSnapshot& snapshot, std::uint32_t version, NyDateTime const& pass_time)
{
    snapshot.version = version;
    snapshot.as_of = pass_time.rfc3339();
    snapshot.phase = session_phase(pass_time);
    snapshot.market_hours = is_market_open(pass_time);
}

void publish_snapshot(App const& app, ScanShared& shared, ScanSnapshot snapshot)
{
    // The snapshot is made const before sharing, so readers holding the pointer see a fixed value;
    // the exclusive lock covers only the pointer swap, not serialization or emission.
    auto fresh = std::make_shared<ScanSnapshot const>(std::move(snapshot));
    std::shared_ptr<ScanSnapshot const> previous;
    {
        std::unique_lock lock(shared.snapshot_lock);
        previous = std::exchange(shared.snapshot, fresh);
    }
    // The old snapshot, if no reader holds it any more, is freed here, outside the lock.
    previous.reset();

    std::string error;
    try {
        // A false result from emit and any exception both become one log line and never reach the
        // caller, so the new snapshot stays published even when no window received it.
        if (!app.shell().emit("scan:state", serialize_scan_snapshot(*fresh)))
            error = "no window to receive the event";
    } catch (...) {
        error = task_exception_text(std::current_exception());
    }
    if (!error.empty())
        scan_log(fmt::format("scheduler: emit failed: {}", error));
}

ScanCycle::ScanCycle(App app, std::shared_ptr<ScanShared> shared, ScanCycleOptions options, PassBody pass)
    : m_app(std::move(app))
    , m_shared(std::move(shared))
    , m_options(std::move(options))
    , m_pass(std::move(pass))
{
    // Missing hooks get defaults: the real clock, and a wait that returns whatever the shared
    // refresh object's wait_for returns for the period.
    if (!m_options.clock)
        m_options.clock = &real_clock();
    if (!m_options.wait) {
        m_options.wait = [](ScanShared& target, std::chrono::milliseconds period) {
            return target.refresh.wait_for(period);
        };
    }
}

bool ScanCycle::tick()
{
    NyDateTime const tick_time = m_options.clock->now();
    std::string const minute_key = scan_minute_key(tick_time);

    bool has_snapshot = false;
    {
        std::shared_lock lock(m_shared->snapshot_lock);
        has_snapshot = m_shared->snapshot != nullptr;
    }

    bool const open = is_market_open(tick_time);
    SessionPhase const phase = session_phase(tick_time);

    // With a snapshot present and no phase change, a closed market never triggers a pass; an open
    // one does once per new minute key. Example: a pass at 10:31:05, then a tick at 10:31:40 has
    // the same key and is not due, while a tick at 10:32:00 has a new key and runs.
    bool due = m_state.last_phase != phase || !has_snapshot;
    m_state.last_phase = phase;
    if (!due && open)
        due = m_state.last_minute_key != minute_key;

    // Runs on every tick, before any pass and whether or not one is due.
    autorun_check(tick_time);

    if (due)
        full_pass(tick_time, minute_key);
    return due;
}

void ScanCycle::wait()
{
    // A true result from the wait hook clears the minute key, so the next tick with the market
    // open runs a pass even within the same minute; with the market closed this changes nothing.
    if (m_options.wait(*m_shared, SCAN_TICK_PERIOD))
        m_state.last_minute_key.reset();
}

void ScanCycle::run()
{
    while (true) {
        tick();
        wait();
        // Stop is tested only after a wait, so run always does at least one tick, and without a
        // stop flag it never returns.
        if (m_options.stop && m_options.stop->load())
            return;
    }
}

void ScanCycle::autorun_check(NyDateTime const& tick_time)
{
    Date const day = tick_time.local_date();
    if (!is_trading_day(day))
        return;
    if (m_state.autorun_date == day)
        return;
    // Remembered before the file test: one check per date, whatever it finds.
    m_state.autorun_date = day;

    std::error_code error;
    // The expected file is named from the local date, for example premarket_prep_ followed by the
    // compact date and .csv; a filesystem error reports it as missing, so the job is started.
    auto const file = m_options.output_folder / fmt::format("premarket_prep_{}.csv", date_compact(day));
    if (std::filesystem::exists(file, error))
        return;

    auto jobs = m_app.state<JobState>();
    if (!jobs)
        return;
    // A running pre-market job or a poisoned registry skips the autorun without a word.
    start_autorun_job(m_app, *jobs, JobKind::Premarket, autorun_job_id(tick_time));
}

void ScanCycle::full_pass(NyDateTime const& tick_time, std::string const& minute_key)
{
    // Key and counter advance before the pass runs, so a failed pass is not retried in the same
    // minute and each request carries a new number.
    m_state.last_minute_key = minute_key;
    m_state.pass_counter += 1;
    PassTick const request { tick_time, m_state.pass_counter };

    std::optional<ScanSnapshot> snapshot;
    try {
        snapshot = m_pass(request);
    } catch (...) {
        // A pass that breaks publishes nothing; the loop goes on with the next tick.
        scan_log(fmt::format("scheduler: pass failed: {}", task_exception_text(std::current_exception())));
        return;
    }
    publish_snapshot(m_app, *m_shared, std::move(*snapshot));
}

}
