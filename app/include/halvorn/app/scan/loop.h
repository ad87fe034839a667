#pragma once

// The live scan's long-running loop: a tick every 5 seconds (or at once after scan_refresh_now)
// that decides from the New York clock whether a full pass is due, starts the day's pre-market job
// when its file is missing, runs the pass, stores the snapshot in ScanShared and pushes it to the
// page as "scan:state".
//
// The cycle (ScanCycle) knows nothing of prices: the pass is a function handed to it, so the
// gating, the autorun and the publishing can be driven by a test clock with a fake pass.

#include <halvorn/app/scan/log.h>
#include <halvorn/app/scan/prices.h>
#include <halvorn/app/scan/records.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/app/states/states.h>
#include <halvorn/core/clock.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr std::chrono::milliseconds SCAN_TICK_PERIOD { 5000 };

// The minute key of a tick: "%Y-%m-%d %H:%M" of the New York wall clock.
std::string scan_minute_key(NyDateTime const& time);
// "job-autorun-%Y%m%d%H%M%S" of the New York wall clock.
std::string autorun_job_id(NyDateTime const& time);

// What the cycle keeps from tick to tick; nothing else reads it.
struct ScanLoopState {
    // Minute key of the tick at which the last full pass started; forgotten on a refresh.
    std::optional<std::string> last_minute_key;
    std::optional<SessionPhase> last_phase;
    // Full passes started since the loop started; the snapshot's version.
    std::uint32_t pass_counter = 0;
    // The date on which the daily autorun check last ran.
    std::optional<Date> autorun_date;
};

// What the cycle hands a full pass.
struct PassTick {
    NyDateTime tick_time;
    std::uint32_t version = 0;
};

// A full pass: fetches, computes, writes its files and returns the snapshot to publish (already
// stamped, see stamp_snapshot). It may throw; the cycle logs the failure and goes on.
using PassBody = std::function<ScanSnapshot(PassTick const&)>;

// Waits for a refresh notification or the period, whichever comes first; true when the
// notification ended the wait. The default waits on ScanShared.refresh.
using TickWait = std::function<bool(ScanShared& shared, std::chrono::milliseconds period)>;

struct ScanCycleOptions {
    Clock const* clock = &real_clock();
    TickWait wait;
    // Where premarket_prep_<YYYYMMDD>.csv is looked for.
    std::filesystem::path output_folder;
    // Checked after every wait; run() returns once it is set.
    std::shared_ptr<std::atomic<bool>> stop;
};

// The cycle's fields of a snapshot: version, and as_of / phase / market_hours from the pass time.
void stamp_snapshot(ScanSnapshot& snapshot, std::uint32_t version, NyDateTime const& pass_time);

// Replaces the stored snapshot (the write lock held only for the swap) and emits "scan:state"
// with it, serialized outside the lock. An emission failure is one line on standard error.
void publish_snapshot(App const& app, ScanShared& shared, ScanSnapshot snapshot);

class ScanCycle {
public:
    ScanCycle(App app, std::shared_ptr<ScanShared> shared, ScanCycleOptions options, PassBody pass);

    // One tick: the clock, the presence of a snapshot, the gating, the autorun check and, when
    // due, the full pass with its publication. True when a pass ran (or was attempted and threw).
    bool tick();
    // The wait between ticks; a refresh that ends it forgets the last minute key.
    void wait();
    // Tick and wait until the stop flag is set.
    void run();

    ScanLoopState const& state() const { return m_state; }

private:
    void autorun_check(NyDateTime const& tick_time);
    void full_pass(NyDateTime const& tick_time, std::string const& minute_key);

    App m_app;
    std::shared_ptr<ScanShared> m_shared;
    ScanCycleOptions m_options;
    PassBody m_pass;
    ScanLoopState m_state;
};

// Everything the real loop is given; the defaults are the real services, clock and credentials.
struct ScanLoopConfig {
    // The cycle's clock and wait, the output folder (output_dir() when empty) and the stop flag.
    ScanCycleOptions cycle;
    ScanEndpoints endpoints;
    // The three Schwab credentials by account; get_secret when empty.
    SecretLookup secrets;
};

// The state a full pass keeps from pass to pass; nothing else reads it.
struct FullPassState {
    YahooClientHandle yahoo;
    SchwabSlot schwab;
    PrevCloseTable prev_closes;
    OpeningCapture capture;
};

// The full pass of the live scan: fetch the universe's prices, classify, compute the tape, the
// confidence, the setup-quality badges, the breakout states, the census, readiness, key levels and
// the five-minute view, write the readiness and key-level files, fetch the sector extras, copy the
// broker-login status into ScanShared, assemble and stamp the snapshot, write the scanner files.
// `fetches` carries the fetch tasks; the pass waits for them, so it must not run on that runtime's
// long pool itself. The state lives in the returned function.
PassBody make_full_pass(std::shared_ptr<ScanShared> shared, std::shared_ptr<Runtime> fetches, ScanLoopConfig config,
    YahooClientHandle yahoo);

// The loop task: builds the Yahoo client (when it cannot, one line on standard error and the task
// ends), then ticks until the stop flag is set (forever in the program).
void run_scan_loop(App const& app, std::shared_ptr<ScanShared> shared, ScanLoopConfig config);

// Starts run_scan_loop on a thread of its own (the runtime's long pool); nobody waits for it.
void start_scan_loop(App const& app, std::shared_ptr<ScanShared> shared, ScanLoopConfig config);

}
