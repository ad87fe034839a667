// The real program under the virtual display, with its data in a temporary folder.

#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The test's environment is copied from here into the child process.
extern char** environ;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// In the first test, the window wait and the follow-list wait share one deadline built from this
// value.
constexpr auto LIMIT = 90s; // a hang guard only
constexpr char const* TITLE = "Halvorn — ORB Scanner";

// Spawns HALVORN_BINARY with this environment and sends its stderr to a file. It returns the
// child's pid, or -1 if the spawn fails.
pid_t start_program(fs::path const& xdg, fs::path const& stderr_file)
{
    // The program's scan loop asks the real services: a proxy on a closed loopback port keeps
    // every one of its requests on this machine.
    auto replaced = [](std::string_view entry) {
        // Each name includes '=' so that only these exact variables are dropped. no_proxy and
        // NO_PROXY are removed and never added back, so no host skips the proxy.
        for (std::string_view name : { "XDG_DATA_HOME=", "http_proxy=", "https_proxy=", "all_proxy=", "no_proxy=",
                 "HTTPS_PROXY=", "ALL_PROXY=", "NO_PROXY=" }) {
            if (entry.starts_with(name))
                return true;
        }
        return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!replaced(*e))
            env.emplace_back(*e);
    }
    env.push_back("XDG_DATA_HOME=" + xdg.string());
    for (char const* name : { "http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY" })
        env.push_back(std::string(name) + "=http://127.0.0.1:9");
    // envp points into the strings held by env, so env must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File descriptor 2 of the child is opened on stderr_file, which is truncated on each start.
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // Copied into a writable array because argv needs char*, not a pointer to a string literal.
    char binary[] = HALVORN_BINARY;
    char* argv[] = { binary, nullptr };
    // posix_spawn reports failure through its return value; any failure becomes pid -1, which the
    // tests' ASSERT_GT catches.
    if (posix_spawn(&pid, binary, &actions, nullptr, argv, envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The minimum sizes stay 0 when the window sets no minimum-size hint.
struct FoundWindow {
    int width = 0, height = 0, min_width = 0, min_height = 0;
    bool mapped = false;
};

// The top-level window of the process with that title.
std::optional<FoundWindow> find_window(Display* display, pid_t pid)
{
    Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom net_pid = XInternAtom(display, "_NET_WM_PID", False);
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<FoundWindow> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return found;
    // Only direct children of the root window are checked, and the loop stops at the first one
    // whose pid and title both match.
    for (unsigned i = 0; i < count && !found; ++i) {
        auto property = [&](Atom name, Atom type) {
            Atom actual;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            std::string value;
            if (XGetWindowProperty(display, children[i], name, 0, 1024, False, type, &actual, &format, &items, &after,
                    &data)
                    == Success
                && data) {
                // Xlib hands 32-bit items as longs.
                value.assign(reinterpret_cast<char*>(data), items * (format == 32 ? sizeof(long) : format / 8));
                XFree(data);
            }
            return value;
        };
        auto pid_bytes = property(net_pid, XA_CARDINAL);
        // Windows with no _NET_WM_PID property, or a different pid, are skipped; the pid is read
        // as the first long of the property.
        if (pid_bytes.size() < sizeof(long) || *reinterpret_cast<long const*>(pid_bytes.data()) != pid)
            continue;
        // The title must match exactly, byte for byte, as UTF-8.
        if (property(net_name, utf8) != TITLE)
            continue;
        XWindowAttributes attributes;
        XGetWindowAttributes(display, children[i], &attributes);
        FoundWindow window;
        window.width = attributes.width;
        window.height = attributes.height;
        // Mapped means viewable; a window that exists but is not yet shown does not count.
        window.mapped = attributes.map_state == IsViewable;
        XSizeHints hints;
        long supplied = 0;
        // The minimum size is copied only when the hints set PMinSize.
        if (XGetWMNormalHints(display, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
            window.min_width = hints.min_width;
            window.min_height = hints.min_height;
        }
        found = window;
    }
    if (children)
        XFree(children);
    return found;
}

// Counts how many of the four app tables exist, giving 0 if the file cannot be opened read-only;
// the test waits for 4.
int app_table_count(fs::path const& db_file)
{
    sqlite3* db = nullptr;
    int tables = 0;
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db,
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
            "('settings', 'follow_list', 'messages', 'pending_actions')",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &tables, nullptr);
    }
    sqlite3_close(db);
    return tables;
}

int follow_row_count(fs::path const& db_file)
{
    sqlite3* db = nullptr;
    // Starts at -1 so that a failed open or query, such as a table not created yet, is not
    // mistaken for an empty list.
    int rows = -1;
    if (sqlite3_open_v2(db_file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to a second for the running program's write locks instead of failing at once.
        sqlite3_busy_timeout(db, 1000);
        sqlite3_exec(
            db, "SELECT count(*) FROM follow_list",
            [](void* out, int, char** values, char**) {
                *static_cast<int*>(out) = std::atoi(values[0]);
                return 0;
            },
            &rows, nullptr);
    }
    sqlite3_close(db);
    return rows;
}

// Other tests' windows come and go on the same display, so a window listed by XQueryTree can be
// gone by the next request; Xlib's default handler would end this process and leave the program
// running with ctest's pipes open.
int ignore_x_error(Display*, XErrorEvent*)
{
    // Returning 0 makes Xlib ignore the error and carry on.
    return 0;
}

bool still_running(pid_t pid, int* status)
{
    // With WNOHANG, 0 means the child has not exited yet; once it exits, waitpid reaps it and
    // fills status.
    return waitpid(pid, status, WNOHANG) == 0;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Installed before the display is opened so that it covers every request the test makes.
        XSetErrorHandler(ignore_x_error);
        display = XOpenDisplay(nullptr);
        ASSERT_TRUE(display);
    }
    void TearDown() override
    {
        // Kills the child if a test left it running; tests set pid to -1 after reaping it so no
        // later process with the same pid is killed.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (display)
            XCloseDisplay(display);
    }
    halvorn::testkit::TempDir tmp;
    Display* display = nullptr;
    pid_t pid = -1;
};

}

TEST_F(Program, StartsWithItsDatabaseAndWindowAndStaysUpUntilStopped)
{
    auto xdg = tmp.path() / "xdg";
    // The program keeps its database under XDG_DATA_HOME, in the folder named here.
    auto db_file = xdg / "com.halvorn.app" / "halvorn.db";
    pid = start_program(xdg, tmp.path() / "stderr.txt");
    ASSERT_GT(pid, 0);

    std::optional<FoundWindow> window;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked on every pass so that an early exit fails at once and shows the child's stderr.
        ASSERT_TRUE(still_running(pid, &status)) << "exited early: " << read_file(tmp.path() / "stderr.txt");
        window = find_window(display, pid);
        // Stops waiting only when the window is mapped, the database file exists and all four
        // tables are present.
        if (window && window->mapped && fs::exists(db_file) && app_table_count(db_file) == 4)
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(window && window->mapped) << "no window";
    EXPECT_EQ(app_table_count(db_file), 4);
    // The window size and minimum size are checked exactly.
    EXPECT_EQ(window->width, 1440);
    EXPECT_EQ(window->height, 900);
    EXPECT_EQ(window->min_width, 1000);
    EXPECT_EQ(window->min_height, 680);

    // The embedded page's start sequence (scan_get_state, then follow_list) crosses the bridge:
    // the first follow_list fills the empty follow list with the scan universe.
    while (follow_row_count(db_file) != 25 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    // Counted again after the wait, so a timeout reports the count actually reached.
    EXPECT_EQ(follow_row_count(db_file), 25) << "the page's first calls did not reach the core";

    // Give the page a moment to paint before the picture; the picture is for people, not asserted.
    std::this_thread::sleep_for(3s);
    auto shot = fs::path(HALVORN_BUILD_DIR) / "halvorn-window.png";
    // Captures the root window with the import command; timeout 30 limits how long it can run, and
    // an exit status of 0 is expected.
    std::string command = "timeout 30 import -window root '" + shot.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(shot));

    EXPECT_TRUE(still_running(pid, &status)) << read_file(tmp.path() / "stderr.txt");
    // A SIGTERM must end the program by that signal rather than through a normal exit.
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The stderr text must not contain "Failed" anywhere.
    EXPECT_EQ(read_file(tmp.path() / "stderr.txt").find("Failed"), std::string::npos);
}

TEST_F(Program, ASetupFailureEndsTheProgramWithItsText)
{
    auto xdg = tmp.path() / "xdg";
    fs::create_directories(xdg);
    // A file put where the app's data folder must go makes setup fail when it tries to create that
    // folder.
    std::ofstream(xdg / "com.halvorn.app") << "in the way";
    pid = start_program(xdg, tmp.path() / "stderr.txt");
    ASSERT_GT(pid, 0);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + LIMIT;
    while (still_running(pid, &status) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(still_running(pid, &status));
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    // A setup failure must exit with status 101 and write its message to stderr.
    EXPECT_EQ(WEXITSTATUS(status), 101);
    auto text = read_file(tmp.path() / "stderr.txt");
    EXPECT_NE(text.find("Failed to setup app: error encountered during setup hook: could not create "), std::string::npos)
        << text;
}
