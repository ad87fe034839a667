/*
 * Drives the background scanner. ScanCycle repeats a tick and then a wait. A tick decides whether
 * a full pass is due from the session phase, the current minute and whether a snapshot exists.
 * Once per trading day it starts the premarket job if that day's premarket CSV is missing. A
 * pass's snapshot is swapped into ScanShared under its lock and sent to the shell as scan:state,
 * and the whole loop runs as one long task.
 */
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/files.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/app/scan/pass.h>
#include <halvorn/app/scan/snapshot.h>
#include <halvorn/app/scan/views.h>
#include <halvorn/core/classify.h>
#include <halvorn/core/levels.h>
#include <halvorn/core/readiness.h>
#include <halvorn/core/tickers.h>
#include <halvorn/data/csvio.h>

#include <fmt/format.h>

#include <exception>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace halvorn {

// Minute precision, so two ticks in the same minute share a key; tick uses this to run at most one
// open-market pass per minute.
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

// The new snapshot is stored before the event goes out, so a reader prompted by the event finds
// it. An emit that fails, by throwing or by returning false, is logged and never reaches the
// caller.
void publish_snapshot(App const& app, ScanShared& shared, ScanSnapshot snapshot)
{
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
        if (!app.shell().emit("scan:state", serialize_scan_snapshot(*fresh)))
            error = "no window to receive the event";
    } catch (...) {
        error = task_exception_text(std::current_exception());
    }
    if (!error.empty())
        scan_log(fmt::format("scheduler: emit failed: {}", error));
}

// Fills in the real clock, and a wait on the shared refresh signal, when the options leave them
// unset.
ScanCycle::ScanCycle(App app, std::shared_ptr<ScanShared> shared, ScanCycleOptions options, PassBody pass)
    : m_app(std::move(app))
    , m_shared(std::move(shared))
    , m_options(std::move(options))
    , m_pass(std::move(pass))
{
    if (!m_options.clock)
        m_options.clock = &real_clock();
    if (!m_options.wait) {
        m_options.wait = [](ScanShared& target, std::chrono::milliseconds period) {
            return target.refresh.wait_for(period);
        };
    }
}

// A pass is due when the phase changes or no snapshot exists yet; during market hours a new minute
// also makes it due. For example, several ticks in one open minute with the same phase run a
// single pass. Outside hours, once a snapshot exists, a pass runs only on a phase change. Returns
// whether a pass ran.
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

    bool due = m_state.last_phase != phase || !has_snapshot;
    m_state.last_phase = phase;
    if (!due && open)
        due = m_state.last_minute_key != minute_key;

    // The autorun check runs on every tick, before any pass, whether or not a pass is due.
    autorun_check(tick_time);

    if (due)
        full_pass(tick_time, minute_key);
    return due;
}

// A refresh signal that arrives within the tick period clears the minute key, so the next tick
// during market hours runs a pass even within the same minute.
void ScanCycle::wait()
{
    if (m_options.wait(*m_shared, SCAN_TICK_PERIOD))
        m_state.last_minute_key.reset();
}

void ScanCycle::run()
{
    while (true) {
        try {
            tick();
        } catch (...) {
            // Nothing outside a pass is expected to throw; if it does, the loop still goes on.
            scan_log(fmt::format("scheduler: tick failed: {}", task_exception_text(std::current_exception())));
        }
        wait();
        // The stop flag is read only after each wait, never during a tick or a wait.
        if (m_options.stop && m_options.stop->load())
            return;
    }
}

void ScanCycle::autorun_check(NyDateTime const& tick_time)
{
    Date const day = tick_time.local_date();
    // Non-trading days return before the date is recorded, so they never mark a day as checked.
    if (!is_trading_day(day))
        return;
    if (m_state.autorun_date == day)
        return;
    // Remembered before the file test: one check per date, whatever it finds.
    m_state.autorun_date = day;

    std::error_code error;
    auto const file = m_options.output_folder / fmt::format("premarket_prep_{}.csv", date_compact(day));
    // If the existence test itself reports an error, exists gives false and the job is started.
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
    // The minute key and the counter are updated before the pass runs. A pass that throws is
    // therefore not retried within the same open minute unless no snapshot exists yet, and
    // published versions can skip numbers.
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

namespace {

constexpr char const* AUTH_STATUS_POISONED = "auth status lock poisoned";

// The client's own status, taken under its own lock and released before anything else is locked.
std::optional<SchwabAuthStatus> copy_login_status(SchwabClientHandle const& client)
{
    // No client gives no status at all, which differs from the unknown status built when reading
    // the status fails.
    if (!client)
        return std::nullopt;
    try {
        return current_auth_status(*client);
    } catch (...) {
        // The status lock could not be taken: the status is unknown.
        SchwabAuthStatus unknown;
        unknown.ok = false;
        unknown.reason = "unknown";
        unknown.message = AUTH_STATUS_POISONED;
        unknown.at = std::nullopt;
        return unknown;
    }
}

void store_login_status(ScanShared& shared, std::optional<SchwabAuthStatus> status)
{
    // A poisoned slot keeps its value.
    if (auto guard = shared.schwab_auth.lock())
        **guard = std::move(status);
}

// The client is set up and the previous closes are refreshed before classification, which uses
// them. The pass time is read again after the fetch, so the day and open flag used for files, tape
// and snapshot reflect when the data arrived, not when the tick began.
ScanSnapshot run_full_pass(FullPassState& state, ScanShared& shared, Runtime& fetches, ScanLoopConfig const& config,
    PassTick const& tick)
{
    Clock const& clock = *config.cycle.clock;
    std::filesystem::path const& folder = config.cycle.output_folder;
    auto const now = [&clock] { return clock.now(); };

    ensure_schwab_client(state.schwab, config.secrets, config.endpoints);
    SchwabClientHandle const schwab = state.schwab.client;

    Date const tick_day = tick.tick_time.local_date();
    // Refreshed only when the stored date differs from the tick's date, so only the first pass of
    // each day does this work.
    if (state.prev_closes.date != tick_day)
        refresh_prev_closes(state.prev_closes, fetches, schwab, state.yahoo, tick_day, config.endpoints);

    MinuteBarsResult universe = fetch_schwab_minute_bars(fetches, scan_universe(), now, schwab, state.yahoo,
        config.endpoints);
    std::vector<ScanRow>& rows = universe.rows;
    classify_setups(rows, state.prev_closes.entries);
    NyDateTime const pass_time = clock.now();
    bool const open = is_market_open(pass_time);
    Date const pass_day = pass_time.local_date();

    // The tape is built before the confidence check because build_data_confidence reads the tape's
    // label.
    MarketTape tape = build_market_tape(rows, open);
    PremarketContext const context = load_premarket_context(folder, pass_day);
    DataConfidence confidence = build_data_confidence(rows, open, tape.label, context);

    auto sqs = build_sqs_map(rows, pass_time);
    auto states = build_states(rows);
    auto census = build_census(states);
    auto const objects = row_objects(rows);
    auto const readiness = build_readiness(objects);
    auto const key_levels = build_key_levels(objects);

    std::vector<Json> readiness_objects = readiness_rows(readiness);
    std::vector<Json> key_level_objects = key_level_rows(key_levels);
    persist_readiness_file(folder, pass_day, readiness_objects);
    persist_key_levels_file(folder, pass_day, key_level_objects);

    FiveMinuteView five_m = build_five_minute_view(state.capture, rows, pass_time);
    MinuteBarsResult sector = fetch_schwab_minute_bars(fetches, sector_extra_list(), now, schwab, state.yahoo,
        config.endpoints);

    // The same status goes both into the shared slot and into this pass's snapshot.
    auto login = copy_login_status(schwab);
    store_login_status(shared, login);

    ScanSnapshot snapshot;
    stamp_snapshot(snapshot, tick.version, pass_time);
    snapshot.data_source = data_source_kind(schwab != nullptr, universe.fallback_count);
    for (auto& [ticker, card] : states)
        snapshot.states.insert_or_assign(std::move(ticker), std::move(card));
    snapshot.census = std::move(census);
    snapshot.tape = std::move(tape);
    snapshot.confidence = std::move(confidence);
    snapshot.sqs = std::move(sqs);
    snapshot.five_m = std::move(five_m);
    snapshot.readiness = std::move(readiness_objects);
    snapshot.key_levels = std::move(key_level_objects);
    snapshot.sector_extra = std::move(sector.rows);
    snapshot.schwab_auth = std::move(login);

    // The scanner files are written from rows before rows is moved into the snapshot on the next
    // line.
    write_scanner_files(folder, pass_day, scan_row_display(rows, context, pass_time.format("%Y-%m-%d %H:%M:%S")));

    snapshot.tickers = std::move(rows);
    return snapshot;
}

// Fills only fields that are left empty, so applying it twice changes nothing; make_full_pass and
// run_scan_loop both apply it.
ScanLoopConfig with_defaults(ScanLoopConfig config)
{
    if (!config.cycle.clock)
        config.cycle.clock = &real_clock();
    if (config.cycle.output_folder.empty())
        config.cycle.output_folder = output_dir();
    if (!config.secrets)
        config.secrets = stored_secret_lookup();
    return config;
}

}

// Every call of the returned body reuses one FullPassState, so the Schwab client, the previous
// closes and the five-minute capture carry over from pass to pass.
PassBody make_full_pass(std::shared_ptr<ScanShared> shared, std::shared_ptr<Runtime> fetches, ScanLoopConfig config,
    YahooClientHandle yahoo)
{
    auto state = std::make_shared<FullPassState>();
    state->yahoo = std::move(yahoo);
    return [state, shared = std::move(shared), fetches = std::move(fetches), config = with_defaults(std::move(config))](
               PassTick const& tick) { return run_full_pass(*state, *shared, *fetches, config, tick); };
}

void run_scan_loop(App const& app, std::shared_ptr<ScanShared> shared, ScanLoopConfig config)
{
    auto yahoo = build_scan_yahoo_client();
    // Without a Yahoo client the loop does not start; the failure is only logged.
    if (!yahoo) {
        scan_log(fmt::format("scheduler: yahoo client init failed: {}", yahoo.error()));
        return;
    }
    config = with_defaults(std::move(config));
    // The fetch tasks run on a runtime of the loop's own, so the loop never waits on a pool it occupies.
    auto fetches = std::make_shared<Runtime>(1);
    ScanCycleOptions cycle_options = config.cycle;
    ScanCycle cycle(app, shared, std::move(cycle_options), make_full_pass(shared, fetches, std::move(config), *yahoo));
    // run returns only once the stop flag is set, so this call holds one long-pool thread for the
    // whole life of the loop.
    cycle.run();
}

void start_scan_loop(App const& app, std::shared_ptr<ScanShared> shared, ScanLoopConfig config)
{
    app.runtime().spawn_long([app, shared = std::move(shared), config = std::move(config)]() mutable {
        run_scan_loop(app, std::move(shared), std::move(config));
    });
}

}
