// The program as a user runs it, measured from outside: the real shell, page and scan loop under
// the virtual display, its market a loopback fake in a process of its own, next to a bare
// WebKitGTK window showing an empty page. Prints launch-to-first-snapshot time, the steady pass
// time, the CPU of each process between passes and the resident memory of each process. A third
// window, bare but for one small square that breathes by opacity, shows what the engine spends on
// frames as soon as anything animates; the program's figures are also given as a multiple of that
// window's. A last run hides the program's window once the page is up (what a window manager does
// to a minimised window: it unmaps it) and measures what a window nobody sees still costs.
//
//   halvorn-live-bench            measure both (run it under xvfb-run and dbus-run-session)
//   halvorn-live-bench fake       the loopback market: prints its base URL, serves until killed
//   halvorn-live-bench program BASE OUT LAUNCH_NS [hidden]    the program against BASE (its
//                                 window unmapped 5 s after it starts with `hidden`)
//   halvorn-live-bench bare       the bare window
//   halvorn-live-bench bare-dot   the bare window with one small square breathing by opacity
//
// The market's clock runs six times real time from 15:20 New York on a Monday, so a new minute
// (and a pass) comes every ten seconds. HALVORN_LIVE_SETTLE (seconds, default 60) is the wait
// before the windows are sampled.

#include "scan_fake_market.h"

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/scan/loop.h>
#include <halvorn/app/scan/snapshot.h>
#include <halvorn/app/shell/assets.h>
#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/app/startup/startup.h>
#include <halvorn/app/states/states.h>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace halvorn;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

Date const DAY = date::year { 2025 } / date::March / date::day { 10 };

class FastClock final : public Clock {
public:
    UtcTime utc_now() const override
    {
        auto const elapsed = std::chrono::steady_clock::now() - m_start;
        return m_base + std::chrono::duration_cast<UtcTime::duration>(elapsed * 6);
    }

private:
    UtcTime m_base = ny_from_local(DAY, 15, 20, 0)->utc;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

std::int64_t realtime_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int run_fake()
{
    FastClock clock;
    app_test::FakeMarket market(clock, DAY);
    std::printf("%s\n", market.endpoints().yahoo_base.c_str());
    std::fflush(stdout);
    while (true)
        std::this_thread::sleep_for(1h);
}

int run_program(std::string const& base, fs::path const& out, std::int64_t launch_ns, bool hidden)
{
    static FastClock clock;
    static std::int64_t const launched = launch_ns;
    static std::shared_ptr<ScanSnapshot const> seen;
    static auto tick_start = std::chrono::steady_clock::now();
    static bool first = true;

    auto data_dir = resolve_data_dir();
    if (!data_dir)
        return 2;
    ShellConfig config;
    config.assets = &app_assets();
    config.website_data_dir = *data_dir / "webview";
    config.job_bodies = std::make_shared<JobBodies const>(default_job_bodies());
    auto shell = GtkShell::create(std::move(config),
        [](App const& app, CommandCall call) { return dispatch_command(app, std::move(call)); });
    if (!shell)
        return 3;

    ScanLoopConfig scan;
    scan.cycle.clock = &clock;
    scan.cycle.output_folder = out;
    scan.endpoints = { base, base + "/marketdata/v1", base + "/v1/oauth/token" };
    scan.secrets = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // The wait is where a tick ends: a new snapshot since the last one means the tick was a pass.
    scan.cycle.wait = [](ScanShared& shared, std::chrono::milliseconds period) {
        auto const now = std::chrono::steady_clock::now();
        std::shared_ptr<ScanSnapshot const> current;
        {
            std::shared_lock lock(shared.snapshot_lock);
            current = shared.snapshot;
        }
        if (current && current != seen) {
            seen = current;
            if (first)
                std::printf("first-snapshot-ms %.1f\n", (realtime_ns() - launched) / 1e6);
            else
                std::printf(
                    "pass-ms %.3f\n", std::chrono::duration<double, std::milli>(now - tick_start).count());
            first = false;
            std::fflush(stdout);
        }
        bool const refreshed = shared.refresh.wait_for(period);
        tick_start = std::chrono::steady_clock::now();
        return refreshed;
    };
    if (auto setup = (*shell)->setup([&](App const& app) { return setup_app(app, scan); }); !setup) {
        std::fprintf(stderr, "setup failed: %s\n", setup.error().c_str());
        return 4;
    }
    if (hidden)
        g_timeout_add_seconds(
            5,
            [](gpointer) -> gboolean {
                GList* windows = gtk_window_list_toplevels();
                for (GList* w = windows; w; w = w->next)
                    gtk_widget_hide(GTK_WIDGET(w->data));
                g_list_free(windows);
                return G_SOURCE_REMOVE;
            },
            nullptr);
    (*shell)->run();
    return 0;
}

// A 10 px square whose opacity breathes like a node's halo: what any running animation costs the
// engine per frame, whatever the page.
constexpr char const* BREATHING_DOT_PAGE
    = "<!doctype html><html><head><style>"
      "div{width:10px;height:10px;background:#00ff88;will-change:opacity;"
      "animation:b 3.4s ease-in-out infinite}"
      "@keyframes b{0%,100%{opacity:0}50%{opacity:1}}"
      "</style></head><body><div></div></body></html>";

int run_bare(bool breathing_dot)
{
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new();
    // Rendered the way the program's main view is, so the two compare.
    if (!gpu_can_composite())
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
        breathing_dot ? BREATHING_DOT_PAGE : "<!doctype html><html><body></body></html>", nullptr);
    gtk_widget_show_all(window);
    std::printf("first-snapshot-ms 0\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}

// --- measuring ------------------------------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child spawn_self(std::vector<std::string> args, std::map<std::string, std::string> const& env)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        std::exit(10);
    pid_t const pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(pipe_fds[1], 1);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        for (auto const& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        static std::string self = fs::read_symlink("/proc/self/exe").string();
        argv.push_back(self.data());
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    return { pid, fdopen(pipe_fds[0], "r") };
}

std::optional<std::string> read_line(FILE* in)
{
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, in))
        return std::nullopt;
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

struct ProcessInfo {
    std::string name;
    double cpu_ticks = 0;
    double rss_mb = 0;
};

// The process and all its descendants, by pid.
std::map<pid_t, ProcessInfo> process_tree(pid_t root)
{
    std::map<pid_t, pid_t> parent;
    std::map<pid_t, ProcessInfo> info;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        auto const name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto const close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        long long ppid = 0, field = 0, utime = 0, stime = 0;
        rest >> state >> ppid;
        for (int i = 0; i < 9; ++i)
            rest >> field;
        rest >> utime >> stime;
        pid_t const pid = std::stoi(name);
        parent[pid] = static_cast<pid_t>(ppid);
        ProcessInfo p;
        p.name = text.substr(text.find('(') + 1, close - text.find('(') - 1);
        p.cpu_ticks = static_cast<double>(utime + stime);
        std::ifstream status(entry.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:"))
                p.rss_mb = std::stod(line.substr(6)) / 1024.0;
        info[pid] = p;
    }
    std::map<pid_t, ProcessInfo> tree;
    for (auto const& [pid, p] : info) {
        for (pid_t up = pid; up > 1; up = parent.count(up) ? parent[up] : 0)
            if (up == root) {
                tree[pid] = p;
                break;
            }
    }
    return tree;
}

struct Figures {
    std::optional<double> first_snapshot_ms;
    std::vector<double> pass_ms;
    std::map<std::string, double> cpu_percent; // by process name, summed over same-named processes
    std::map<std::string, double> rss_mb;
};

std::string role_of(std::string const& name, bool root)
{
    if (root)
        return "program";
    if (name.starts_with("WebKitWebProces"))
        return "web process";
    if (name.starts_with("WebKitNetworkPr"))
        return "network process";
    return name;
}

Figures measure(std::vector<std::string> args, std::map<std::string, std::string> const& env, bool passes,
    int settle_seconds)
{
    Figures figures;
    Child child = spawn_self(std::move(args), env);
    std::mutex mutex;
    std::condition_variable pass_seen;
    std::uint64_t pass_count = 0;
    std::thread reader([&] {
        while (auto line = read_line(child.out)) {
            std::lock_guard lock(mutex);
            if (line->starts_with("first-snapshot-ms "))
                figures.first_snapshot_ms = std::stod(line->substr(18));
            else if (line->starts_with("pass-ms "))
                figures.pass_ms.push_back(std::stod(line->substr(8)));
            ++pass_count;
            pass_seen.notify_all();
        }
    });
    auto const deadline = std::chrono::steady_clock::now() + 120s;
    {
        std::unique_lock lock(mutex);
        pass_seen.wait_until(lock, deadline, [&] { return figures.first_snapshot_ms.has_value(); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(settle_seconds));

    double const hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::map<std::string, double> busy_ticks;
    double window_seconds = 0;
    for (int window = 0; window < 4; ++window) {
        if (passes) {
            // From 1.5 s after a pass for 6 s: the next pass is due 10 s after the last.
            std::unique_lock lock(mutex);
            auto const before = pass_count;
            pass_seen.wait_for(lock, 15s, [&] { return pass_count > before; });
        }
        std::this_thread::sleep_for(1500ms);
        auto const start_tree = process_tree(child.pid);
        auto const start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(6s);
        auto const end_tree = process_tree(child.pid);
        window_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (auto const& [pid, p] : end_tree)
            if (auto found = start_tree.find(pid); found != start_tree.end())
                busy_ticks[role_of(p.name, pid == child.pid)] += p.cpu_ticks - found->second.cpu_ticks;
    }
    for (auto const& [role, ticks] : busy_ticks)
        figures.cpu_percent[role] = ticks / hz / window_seconds * 100.0;
    for (auto const& [pid, p] : process_tree(child.pid))
        figures.rss_mb[role_of(p.name, pid == child.pid)] += p.rss_mb;

    kill(-child.pid, SIGTERM);
    std::this_thread::sleep_for(500ms);
    kill(-child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    reader.join();
    std::fclose(child.out);
    return figures;
}

void print(std::string_view title, Figures const& f)
{
    fmt::print("== {}\n", title);
    if (f.first_snapshot_ms)
        fmt::print("launch to first snapshot: {:.0f} ms\n", *f.first_snapshot_ms);
    if (!f.pass_ms.empty()) {
        auto sorted = f.pass_ms;
        std::sort(sorted.begin(), sorted.end());
        fmt::print("steady pass: median {:.1f} ms, min {:.1f}, max {:.1f} ({} passes)\n",
            sorted[sorted.size() / 2], sorted.front(), sorted.back(), sorted.size());
    }
    for (auto const& [role, percent] : f.cpu_percent)
        fmt::print("idle CPU between passes, {}: {:.2f} % of one core\n", role, percent);
    for (auto const& [role, mb] : f.rss_mb)
        fmt::print("RSS, {}: {:.1f} MB\n", role, mb);
}

int run_measure()
{
    char const* settle_text = std::getenv("HALVORN_LIVE_SETTLE");
    int const settle = settle_text ? std::atoi(settle_text) : 60;
    auto const work = fs::temp_directory_path() / fmt::format("halvorn-live-{}", getpid());
    // No pre-market autorun: its file for the date is there already.
    for (auto const* out : { "out", "out-hidden" }) {
        fs::create_directories(work / out);
        std::ofstream(work / out / fmt::format("premarket_prep_{}.csv", date_compact(DAY)));
    }

    Child fake = spawn_self({ "fake" }, {});
    auto const base = read_line(fake.out);
    if (!base)
        return 5;
    // Every request but the loopback market's goes to a closed port.
    std::map<std::string, std::string> env { { "XDG_DATA_HOME", (work / "xdg").string() },
        { "http_proxy", "http://127.0.0.1:9" }, { "https_proxy", "http://127.0.0.1:9" },
        { "HTTPS_PROXY", "http://127.0.0.1:9" }, { "all_proxy", "http://127.0.0.1:9" },
        { "no_proxy", "127.0.0.1" }, { "NO_PROXY", "127.0.0.1" } };

    auto const program = measure(
        { "program", *base, (work / "out").string(), std::to_string(realtime_ns()) }, env, true, settle);
    auto hidden_env = env;
    hidden_env["XDG_DATA_HOME"] = (work / "xdg-hidden").string();
    auto const hidden = measure(
        { "program", *base, (work / "out-hidden").string(), std::to_string(realtime_ns()), "hidden" },
        hidden_env, true, std::max(15, settle / 4));
    auto bare_env = env;
    bare_env["XDG_DATA_HOME"] = (work / "xdg-bare").string();
    auto const bare = measure({ "bare" }, bare_env, false, std::max(5, settle / 4));
    bare_env["XDG_DATA_HOME"] = (work / "xdg-dot").string();
    auto const dot = measure({ "bare-dot" }, bare_env, false, std::max(5, settle / 4));
    kill(-fake.pid, SIGKILL);
    waitpid(fake.pid, nullptr, 0);

    fmt::print("rendering: {}\n",
        gpu_can_composite() ? "GPU compositing" : "no usable GPU: changed rectangles painted on the CPU");
    print("Halvorn (25 tickers + 5 sector extras from the loopback market)", program);
    print("bare WebKitGTK window, empty page", bare);
    print("bare WebKitGTK window, one 10 px square breathing by opacity", dot);
    print("Halvorn with its window unmapped (minimised)", hidden);
    for (auto const* role : { "web process", "program" })
        if (program.cpu_percent.count(role) && dot.cpu_percent.count(role) && dot.cpu_percent.at(role) > 0)
            fmt::print("idle CPU as a multiple of the breathing square's, {}: {:.1f}x\n", role,
                program.cpu_percent.at(role) / dot.cpu_percent.at(role));
    if (std::ifstream load("/proc/loadavg"); load) {
        std::string one, five, fifteen;
        load >> one >> five >> fifteen;
        fmt::print("machine load (1, 5, 15 min): {} {} {}\n", one, five, fifteen);
    }
    for (auto const* role : { "program", "web process", "network process" })
        if (program.rss_mb.count(role) && bare.rss_mb.count(role))
            fmt::print("RSS above the bare window, {}: {:.1f} MB\n", role,
                program.rss_mb.at(role) - bare.rss_mb.at(role));
    fs::remove_all(work);
    return 0;
}

}

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "measure";
    if (mode == "fake")
        return run_fake();
    if (mode == "program" && (argc == 5 || (argc == 6 && std::string_view(argv[5]) == "hidden")))
        return run_program(argv[2], argv[3], std::stoll(argv[4]), argc == 6);
    if (mode == "bare")
        return run_bare(false);
    if (mode == "bare-dot")
        return run_bare(true);
    if (mode == "measure")
        return run_measure();
    std::fprintf(
        stderr, "usage: halvorn-live-bench [fake | program BASE OUT LAUNCH_NS [hidden] | bare | bare-dot]\n");
    return 64;
}
