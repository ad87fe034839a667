#pragma once

// Start-up: the program's identity, the per-user data directory, the managed states and the
// setup that runs once when the event loop starts.

#include <halvorn/app/runtime/runtime.h>
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/error.h>
#include <halvorn/core/records.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace halvorn {

inline constexpr char const* BUNDLE_IDENTIFIER = "com.halvorn.app";
inline constexpr char const* PRODUCT_NAME = "Halvorn";
inline constexpr char const* PRODUCT_VERSION = "1.0.0";

inline constexpr char const* STATUS_LOCK_POISONED = "status lock poisoned";
inline constexpr char const* CHAT_RUNS_POISONED = "chat runs lock poisoned";

// The live scan's record, made by the scan loop.
struct ScanSnapshot;
// What the scan loop is given (scan/loop.h).
struct ScanLoopConfig;

// What the scan loop shares with the commands and the assistant.
struct ScanShared {
    // scan_refresh_now's wake-up; one stored notification at most.
    Notify refresh;
    // Guards `snapshot`: readers copy the pointer, the loop replaces it once per pass.
    std::shared_mutex snapshot_lock;
    // Empty until the loop's first pass has stored one.
    std::shared_ptr<ScanSnapshot const> snapshot;
    PoisoningMutex<std::optional<SchwabAuthStatus>> schwab_auth;
};

// Running assistant turns: request id -> cancel flag.
struct ChatRuns {
    PoisoningMutex<std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>>> runs;
};

// $XDG_DATA_HOME (when it is an absolute path), else ~/.local/share, joined with the bundle
// identifier.
ErrorOr<std::filesystem::path> resolve_data_dir();

// The setup hook: data directory, credentials, database, managed states, scan loop. The first
// failing step ends it; nothing is registered then, and no loop starts.
ErrorOr<void> setup_app(App const& app);
// The same with the scan loop's clock, wait, services and credentials given (the tests' loopback).
ErrorOr<void> setup_app(App const& app, ScanLoopConfig const& scan_loop);

// The process entry: builds the shell, runs setup and the event loop. Returns the exit status.
int app_main();

}
