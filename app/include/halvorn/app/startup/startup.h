#pragma once

// Start-up, where the program is put together: its identity, the per-user data directory, the
// setup that registers the managed states and starts the scan loop, and the process entry.

#include <halvorn/app/shell/shell.h>
#include <halvorn/core/error.h>

#include <filesystem>

namespace halvorn {

inline constexpr char const* BUNDLE_IDENTIFIER = "com.halvorn.app";
inline constexpr char const* PRODUCT_NAME = "Halvorn";
inline constexpr char const* PRODUCT_VERSION = "1.0.0";

// What the scan loop is given (scan/loop.h).
struct ScanLoopConfig;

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
