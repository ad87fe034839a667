#pragma once

// The window layer on GTK 3 and WebKitGTK 4.1.
//
// Security, made explicit here since no capability file scopes it:
//  - the main window's web view is the only one with the command bridge (script message handler
//    "halvorn") and the only one that receives events; it answers only while it shows the app's
//    own page (halvorn://app/);
//  - the main view refuses every navigation off the app's origin and every new window;
//  - secondary windows (the broker login) show remote pages in a separate web context: no bridge,
//    no events, and the app's scheme does not exist there.

#include <halvorn/app/shell/assets.h>
#include <halvorn/app/shell/page_call.h>
#include <halvorn/app/shell/render_node.h>
#include <halvorn/app/shell/shell.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halvorn {

inline constexpr char const* APP_SCHEME = "halvorn";
inline constexpr char const* APP_ORIGIN = "halvorn://app/";

// Whether a view's address (null before it has one) is on the app's own origin.
inline bool on_app_origin(char const* uri)
{
    return uri && std::string_view(uri).starts_with(APP_ORIGIN);
}

struct MainWindowConfig {
    std::string label = "main";
    std::string title = "Halvorn — ORB Scanner";
    int width = 1440;
    int height = 900;
    int min_width = 1000;
    int min_height = 680;
    std::string entry = "index.html";
};

struct ShellConfig {
    MainWindowConfig window;
    AssetTable const* assets = nullptr;
    // Where the web views keep their storage (local storage, cookies, caches); persistent.
    std::filesystem::path website_data_dir;
    std::size_t short_workers = 4;
    // Painting on the CPU, the main view draws no composited effects (backdrop blurs among them)
    // and its page holds still (told by `window.halvornPaintsOnCpu` before its scripts run).
    bool paints_on_cpu = !gpu_can_composite();
    // What the app's jobs run; none: no job can be started.
    std::shared_ptr<JobBodies const> job_bodies;
};

// Answers one page call; false for an unknown name.
using CommandHandler = std::function<bool(App const& app, CommandCall call)>;
using SetupHook = std::function<ErrorOr<void>(App const& app)>;

class GtkShell : public Shell, public std::enable_shared_from_this<GtkShell> {
public:
    // Opens the display and builds the main window with its page; fails without a display.
    static ErrorOr<std::shared_ptr<GtkShell>> create(ShellConfig config, CommandHandler handler);
    ~GtkShell() override;

    App const& app() const;

    // Runs the setup hook on the main thread before any page call is served; its error is the
    // setup failure.
    ErrorOr<void> setup(SetupHook const& hook);
    // The event loop, until the main window is closed.
    void run();

    // Shell
    bool emit(std::string_view event, std::string payload_json) override;
    ErrorOr<void> open_window(WindowSpec spec) override;
    bool has_window(std::string_view label) override;
    void close_window(std::string_view label) override;
    void destroy_window(std::string_view label) override;

    // Main thread only. Runs an async JavaScript function body in a window's view ("main" or a
    // secondary label) and hands its result as JSON text (or the error) to `done`.
    void call_javascript(std::string_view label, std::string body,
        std::function<void(ErrorOr<std::string>)> done);
    // Main thread only: the URI the window's view shows now ("" for no such window).
    std::string current_uri(std::string_view label);
    // Main thread only: how many navigations the main view refused so far.
    int refused_main_navigations() const;

    struct Impl;

private:
    GtkShell();
    std::unique_ptr<Impl> m_impl;
};

// Runs the main loop's pending work until the predicate holds or the time limit passes (a guard
// against a hang, not a measurement). Main thread only; true when the predicate held.
bool pump_main_loop_until(std::function<bool()> const& done, int limit_seconds);

}
