#pragma once

// The managed states the scan loop, the commands and the assistant share, registered once at
// start-up.

#include <halvorn/app/runtime/runtime.h>
#include <halvorn/core/records.h>

#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace halvorn {

inline constexpr char const* STATUS_LOCK_POISONED = "status lock poisoned";
inline constexpr char const* CHAT_RUNS_POISONED = "chat runs lock poisoned";

// The live scan's record, made by the scan loop.
struct ScanSnapshot;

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

}
