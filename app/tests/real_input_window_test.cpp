// The built page in the real window, driven as a user drives it: a desktop clipboard filled by
// xclip, keys and clicks from xdotool. The window gets a virtual display of its own (the other
// window tests share one), so the pointer, the keyboard focus and the clipboard are this test's
// alone: the parent test starts that display and runs this binary again as a child on it.

#include "window_script.h"

#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/data/file_read.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>

using namespace halvorn;

namespace {

constexpr int INPUT_LIMIT_SECONDS = 60;
constexpr char const* CHILD_FLAG = "HALVORN_REAL_INPUT_CHILD";

std::mutex intake_calls_mutex;
std::vector<nlohmann::json> intake_calls;

bool answer_intake_page(App const&, CommandCall call)
{
    auto const& name = call.name;
    if (name == "scan_get_state")
        call.reply->resolve("null");
    else if (name == "follow_list")
        call.reply->resolve("[]");
    else if (name == "config_get")
        call.reply->resolve(R"({"pct_mode":"percent","tape_summary_mode":"deterministic"})");
    else if (name == "secret_status")
        call.reply->resolve(R"({"minimax":{"present":true,"source":"keyring"}})");
    else if (name == "intake_parse") {
        {
            std::lock_guard lock(intake_calls_mutex);
            intake_calls.push_back(call.args.value);
        }
        call.reply->resolve(R"({"fields":{"ticker":"NVDA","action":"buy","quantity":100,"price":131.5,)"
                            R"("trade_date":"2026-12-16","trade_time":"09:41:07"},"confidence":{},"mock":false})");
    } else
        return false;
    return true;
}

std::vector<nlohmann::json> intake_calls_so_far()
{
    std::lock_guard lock(intake_calls_mutex);
    return intake_calls;
}

bool app_page_built()
{
    auto index = load_asset(app_assets(), "index.html");
    return index && index->bytes.find("id=\"root\"") != std::string::npos;
}

bool on_path(char const* tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A stand-in for a brokerage screenshot: a PNG that decodes, with a few coloured bands.
void write_screenshot(std::filesystem::path const& path)
{
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 360, 200);
    gdk_pixbuf_fill(image, 0x12203aff);
    GdkPixbuf* band = gdk_pixbuf_new_subpixbuf(image, 0, 40, 360, 30);
    gdk_pixbuf_fill(band, 0x00ff88ff);
    g_object_unref(band);
    gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
}

std::vector<std::string> visible_menu_labels()
{
    std::vector<std::string> labels;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node; node = node->next) {
        auto* window = GTK_WIDGET(node->data);
        GtkWidget* child = GTK_IS_BIN(window) ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        if (!gtk_widget_get_visible(window) || !child || !GTK_IS_MENU(child))
            continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = items; item; item = item->next) {
            auto* widget = GTK_WIDGET(item->data);
            if (!gtk_widget_get_visible(widget) || GTK_IS_SEPARATOR_MENU_ITEM(widget) || !GTK_IS_MENU_ITEM(widget))
                continue;
            char const* label = gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
            std::string text = label ? label : "";
            std::erase(text, '_');
            labels.push_back(text);
        }
        g_list_free(items);
    }
    g_list_free(toplevels);
    return labels;
}

class RealInput : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv(CHILD_FLAG) || !std::getenv("DISPLAY") || !app_page_built())
            return;
        data_dir = new testkit::TempDir();
        ShellConfig config;
        config.assets = &app_assets();
        config.website_data_dir = data_dir->path() / "webdata";
        auto created = GtkShell::create(config, answer_intake_page);
        ASSERT_TRUE(created) << created.error();
        shell = new std::shared_ptr<GtkShell>(*created);
        ASSERT_TRUE((*shell)->setup(nullptr));
        ASSERT_TRUE(pump_main_loop_until([] { return js("return !!document.querySelector('header.topbar')") == "true"; },
            INPUT_LIMIT_SECONDS));
    }

    void SetUp() override
    {
        if (!std::getenv(CHILD_FLAG))
            GTEST_SKIP() << "run by RealInputWindow on a display of its own";
        ASSERT_TRUE(shell);
    }

    static GtkShell& gtk() { return **shell; }

    static std::string js(std::string const& body)
    {
        return app_test::run_in_window(gtk(), body, INPUT_LIMIT_SECONDS);
    }

    static bool holds(std::string const& condition)
    {
        return pump_main_loop_until([&] { return js("return !!(" + condition + ")") == "true"; }, INPUT_LIMIT_SECONDS);
    }

    static void settle(int seconds) { pump_main_loop_until([] { return false; }, seconds); }

    // Screen position of the centre of the page element `selector`.
    static std::pair<int, int> on_screen(std::string const& selector)
    {
        // Scrolled to first, as a user would before clicking it.
        auto box = nlohmann::json::parse(js("const el = document.querySelector(" + nlohmann::json(selector).dump()
            + "); el.scrollIntoView({block: 'center'}); const r = el.getBoundingClientRect();"
              "return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]"));
        GtkWidget* view = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* node = toplevels; node && !view; node = node->next)
            if (auto* child = GTK_IS_BIN(node->data) ? gtk_bin_get_child(GTK_BIN(node->data)) : nullptr;
                child && WEBKIT_IS_WEB_VIEW(child))
                view = child;
        g_list_free(toplevels);
        int x = 0, y = 0;
        if (view)
            gdk_window_get_origin(gtk_widget_get_window(view), &x, &y);
        return { x + box[0].get<int>(), y + box[1].get<int>() };
    }

    // Real input through the X server (XTEST), as a mouse and a keyboard give it.
    static void click(std::string const& selector, int button = 1)
    {
        auto [x, y] = on_screen(selector);
        // Not `--sync`: that waits forever when the pointer is already there.
        ASSERT_EQ(std::system(("timeout 20 xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)
                                  + " sleep 0.2 click " + std::to_string(button))
                                  .c_str()),
            0);
        settle(1);
    }

    // A selector for the first button whose text holds `text`, marked for the test.
    static std::string button_with(std::string const& text)
    {
        EXPECT_TRUE(holds("[...document.querySelectorAll('button')].find((b) => b.textContent.includes("
            + nlohmann::json(text).dump() + "))"));
        js("document.querySelectorAll('[data-test-target]').forEach((b) => b.removeAttribute('data-test-target'));"
           "[...document.querySelectorAll('button')].find((b) => b.textContent.includes("
            + nlohmann::json(text).dump() + ")).setAttribute('data-test-target', ''); return null");
        return "[data-test-target]";
    }

    static void press(std::string const& keys)
    {
        ASSERT_EQ(std::system(("timeout 20 xdotool key " + keys).c_str()), 0);
    }

    // xclip stays as the clipboard's owner, serving it, until another owner takes it.
    static void put_on_clipboard(std::string const& type, std::filesystem::path const& file)
    {
        // Its output goes nowhere: it outlives this call, and must not hold the parent's pipe open.
        ASSERT_EQ(std::system(("timeout 20 xclip -selection clipboard -t " + type + " -i '" + file.string()
                                  + "' >/dev/null 2>&1")
                                  .c_str()),
            0);
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        ASSERT_TRUE(pump_main_loop_until(
            [&] { return gtk_clipboard_wait_is_target_available(clipboard, gdk_atom_intern(type.c_str(), FALSE)); },
            INPUT_LIMIT_SECONDS));
        // The window hears of the new owner through the X server.
        settle(1);
    }

    static inline testkit::TempDir* data_dir = nullptr;
    static inline std::shared_ptr<GtkShell>* shell = nullptr;
};

}

// A fresh start opens the wizard; these run in order, so the intake below finds it skipped.
TEST_F(RealInput, TheSetupWizardKeepsTheKeyboardWhileShownAndGivesItBackOnClose)
{
    std::string const dialog = ".wiz-backdrop > .wiz[role=dialog]";
    ASSERT_TRUE(holds("document.activeElement === document.querySelector('" + dialog + "')")) << "focus moves in";
    click(".wiz-brand");
    auto focused = [&] {
        return js("const el = document.activeElement; return (document.querySelector('" + dialog
            + "').contains(el) ? '' : 'outside: ') + el.textContent.trim()");
    };
    // The first step's controls: "Skip setup ✕" and "Get started ›" ("‹ Back" is disabled).
    struct Step {
        char const* keys;
        char const* lands_on;
    };
    Step const steps[] = {
        { "Tab", "\"Skip setup ✕\"" },
        { "Tab", "\"Get started ›\"" },
        { "Tab", "\"Skip setup ✕\"" },
        { "shift+Tab", "\"Get started ›\"" },
        { "shift+Tab", "\"Skip setup ✕\"" },
    };
    for (auto const& step : steps) {
        press(step.keys);
        EXPECT_TRUE(pump_main_loop_until([&] { return focused() == step.lands_on; }, INPUT_LIMIT_SECONDS))
            << step.keys << " landed on " << focused();
    }
    click(".wiz-skip");
    ASSERT_TRUE(holds("!document.querySelector('.wiz-backdrop')"));

    // Opened again from Settings and closed from the keyboard: focus goes back to its button.
    click(button_with("⚙"));
    click(button_with("Re-run setup wizard"));
    ASSERT_TRUE(holds("document.activeElement === document.querySelector('" + dialog + "')"))
        << js("return [!!document.querySelector('.wiz-backdrop'), document.activeElement.outerHTML.slice(0, 160)]");
    press("Tab");
    ASSERT_TRUE(pump_main_loop_until([&] { return focused() == "\"Skip setup ✕\""; }, INPUT_LIMIT_SECONDS));
    press("Return");
    ASSERT_TRUE(holds("!document.querySelector('.wiz-backdrop')"));
    EXPECT_TRUE(holds("document.activeElement.textContent.includes('Re-run setup wizard')"))
        << js("return document.activeElement.outerHTML.slice(0, 120)");
}

TEST_F(RealInput, AScreenshotPastedOnTradeIntakeFillsTheEntrySlotThenTheExitSlotAndATextPasteFillsNotes)
{
    click(button_with("DASH"));
    click(button_with("Trade Intake"));
    ASSERT_TRUE(holds("document.querySelector('[data-testid=intake]')"));

    testkit::TempDir files;
    auto const shot = files.path() / "fill.png";
    write_screenshot(shot);
    auto const png = read_whole_file(shot).value_or("");
    ASSERT_FALSE(png.empty());
    gchar* b64 = g_base64_encode(reinterpret_cast<guchar const*>(png.data()), png.size());
    std::string const expected_b64 = b64;
    g_free(b64);

    // The first paste: the entry slot, read at once.
    put_on_clipboard("image/png", shot);
    click(".paste-hint");
    press("ctrl+v");
    ASSERT_TRUE(holds("document.querySelector('[data-slot=entry] img.intake-thumb')")) << "the entry slot holds the image";
    ASSERT_TRUE(pump_main_loop_until([] { return intake_calls_so_far().size() == 1; }, INPUT_LIMIT_SECONDS));
    EXPECT_EQ(intake_calls_so_far()[0]["kind"], "entry");
    EXPECT_EQ(intake_calls_so_far()[0]["imageB64"], expected_b64) << "the screenshot's own bytes";
    EXPECT_TRUE(holds("document.querySelector('[data-field=ticker]').value === 'NVDA'"));
    EXPECT_TRUE(holds("document.querySelector('[data-field=entry_time]').value === '09:41'"));
    EXPECT_EQ(js("return !!document.querySelector('[data-slot=exit] img')"), "false");
    settle(2);
    EXPECT_EQ(std::system("timeout 30 import -window root intake_pasted.png"), 0);

    // The second: the exit slot.
    press("ctrl+v");
    ASSERT_TRUE(holds("document.querySelector('[data-slot=exit] img.intake-thumb')")) << "the exit slot holds the image";
    ASSERT_TRUE(pump_main_loop_until([] { return intake_calls_so_far().size() == 2; }, INPUT_LIMIT_SECONDS));
    EXPECT_EQ(intake_calls_so_far()[1]["kind"], "exit");

    // A text on the clipboard is the browser's to paste: into Notes, no slot touched.
    auto const note = files.path() / "note.txt";
    std::ofstream(note) << "stopped out under the range low";
    put_on_clipboard("UTF8_STRING", note);
    click("[data-field=notes]");
    press("ctrl+v");
    EXPECT_TRUE(holds("document.querySelector('[data-field=notes]').value === 'stopped out under the range low'"))
        << js("return document.querySelector('[data-field=notes]').value");
    settle(1);
    EXPECT_EQ(intake_calls_so_far().size(), 2u);

    // The context menu of a text input: editing items only.
    click("[data-field=notes]", 3);
    ASSERT_TRUE(pump_main_loop_until([] { return !visible_menu_labels().empty(); }, INPUT_LIMIT_SECONDS));
    auto const labels = visible_menu_labels();
    std::set<std::string> const editing { "Cut", "Copy", "Paste", "Select All" };
    for (auto const& label : labels)
        EXPECT_TRUE(editing.contains(label)) << "a browser item in a text input's menu: " << label;
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Paste"), labels.end());
    press("Escape");
    ASSERT_TRUE(pump_main_loop_until([] { return visible_menu_labels().empty(); }, INPUT_LIMIT_SECONDS));

    // Of an image (the pasted screenshot): none of the browser's items, so no menu at all.
    js("window.contextMenus = 0; window.addEventListener('contextmenu', () => window.contextMenus++); return null");
    click("[data-slot=entry] img.intake-thumb", 3);
    ASSERT_TRUE(holds("window.contextMenus === 1")) << "the right-click reached the page";
    settle(1);
    EXPECT_TRUE(visible_menu_labels().empty());
}

// Starts a display of its own and runs the cases above on it in a child process.
TEST(RealInputWindow, RunsThePageWithARealClipboardKeyboardAndMouse)
{
    if (std::getenv(CHILD_FLAG))
        GTEST_SKIP() << "the child itself";
    for (char const* tool : { "Xvfb", "xclip", "xdotool", "import" })
        if (!on_path(tool))
            GTEST_SKIP() << tool << " is not installed";
    if (!app_page_built())
        GTEST_SKIP() << "the front end was not built into this copy";

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t const xvfb = fork();
    if (xvfb == 0) {
        close(ready[0]);
        auto fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(ready[1]);
    std::string display;
    pollfd wait_for { ready[0], POLLIN, 0 };
    while (display.find('\n') == std::string::npos && poll(&wait_for, 1, INPUT_LIMIT_SECONDS * 1000) > 0) {
        char buffer[32];
        auto got = read(ready[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        display.append(buffer, static_cast<std::size_t>(got));
    }
    close(ready[0]);
    ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb did not start";
    display.resize(display.find('\n'));

    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string command = "DISPLAY=:" + display + " " + CHILD_FLAG + "=1 '" + self + "' --gtest_filter='RealInput.*' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        status = pclose(pipe);
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}
