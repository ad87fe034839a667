#pragma once

// The window tests' way into a page: run a script in one of the shell's windows and wait for it.

#include <halvorn/app/shell/gtk_shell.h>

#include <memory>
#include <optional>
#include <string>

namespace halvorn::app_test {

// Runs an async function body in a window ("main" or a secondary label) and waits, up to the limit,
// for its result as JSON text; "timed out" when none came, "error: ..." when the script failed.
inline std::string run_in_window(GtkShell& shell, std::string const& body, int limit_seconds,
    std::string const& label = "main")
{
    // Shared with the callback, so that an answer arriving after the limit finds it still there.
    auto result = std::make_shared<std::optional<std::string>>();
    shell.call_javascript(label, body, [result](ErrorOr<std::string> r) { *result = r ? *r : "error: " + r.error(); });
    pump_main_loop_until([&] { return result->has_value(); }, limit_seconds);
    return result->value_or("timed out");
}

}
