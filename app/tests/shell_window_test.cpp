// The window layer on a real display (Xvfb under scripts/test): the bridge, the events, the
// security rules and secondary windows.

#include "window_script.h"

#include <halvorn/app/commands/dispatcher.h>
#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/app/shell/login_window.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace halvorn {
// The page assets the test shell serves on its app origin.
AssetTable const& shell_test_assets();
}

using namespace halvorn;

namespace {

// Upper bound in seconds for every wait on the page or the main loop in this file.
constexpr int SHELL_LIMIT_SECONDS = 60;

// Handler given to the shell: it returns true once it has taken a call and will answer its reply.
// Four test commands are handled here, and every other name goes to the app's own dispatcher.
bool on_worker(App const& app, CommandCall call)
{
    if (call.name == "echo") {
        if (call.args.bytes_payload)
            call.reply->resolve(R"({"bytes":true})");
        else
            call.reply->resolve(call.args.value.dump());
        return true;
    }
    if (call.name == "fails") {
        call.reply->reject("database lock poisoned — restart the app");
        return true;
    }
    if (call.name == "later") {
        // The reply is captured by value so it outlives this call; the answer arrives from the
        // worker after the handler has already returned true.
        app.runtime().spawn_long([reply = call.reply] { reply->resolve(R"("from a worker")"); });
        return true;
    }
    if (call.name == "emit_burst") {
        // count defaults to 0 when absent, which emits nothing.
        int count = call.args.value.value("count", 0);
        app.runtime().spawn_long([app, count] {
            for (int i = 0; i < count; ++i)
                app.emit("tick", nlohmann::json { { "n", i } });
        });
        // The reply resolves at once, while the events keep coming from the worker.
        call.reply->resolve("null");
        return true;
    }
    // The app's own commands too, for the login window below.
    return dispatch_command(app, std::move(call));
}

class ShellWindow : public ::testing::Test {
protected:
    // One shell and page serve every test in the suite; without DISPLAY nothing is built and SetUp
    // skips each test.
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        data_dir = new testkit::TempDir();
        ShellConfig config;
        config.assets = &shell_test_assets();
        config.website_data_dir = data_dir->path() / "webdata";
        config.paints_on_cpu = true;
        auto created = GtkShell::create(config, on_worker);
        ASSERT_TRUE(created) << created.error();
        shell = new std::shared_ptr<GtkShell>(*created);
        ASSERT_TRUE((*shell)->setup(nullptr));
        // No test starts until the page's script has set pageLoaded.
        ASSERT_TRUE(pump_main_loop_until([] { return js("return window.pageLoaded === true") == "true"; }, SHELL_LIMIT_SECONDS));
    }

    void SetUp() override
    {
        if (!shell)
            GTEST_SKIP() << "no display";
    }

    static GtkShell& gtk() { return **shell; }

    // Runs an async function body in a window and waits for its JSON result.
    static std::string js(std::string const& body, std::string const& label = "main")
    {
        // label picks the window that runs the body; the result comes back as JSON text, so
        // strings keep their quotes.
        return app_test::run_in_window(gtk(), body, SHELL_LIMIT_SECONDS, label);
    }

    static inline testkit::TempDir* data_dir = nullptr;
    static inline std::shared_ptr<GtkShell>* shell = nullptr;
};

}

TEST_F(ShellWindow, ServesTheEmbeddedPageOnTheAppOrigin)
{
    EXPECT_EQ(gtk().current_uri("main"), "halvorn://app/index.html");
    EXPECT_EQ(js("return document.getElementById('status').textContent"), "\"ready — ✓\"");
    // A path missing from the assets is refused by the app scheme, so the fetch rejects.
    EXPECT_EQ(js("return (await fetch('halvorn://app/missing.js').then(() => 'found', () => 'refused'))"), "\"refused\"");
}

TEST_F(ShellWindow, APageThatPaintsOnTheCpuIsToldSoBeforeItsScriptsRun)
{
    EXPECT_EQ(js("return window.paintsOnCpuAtStart"), "true");
}

// WebKitGTK takes prefers-reduced-motion from the desktop's animation setting, live.
TEST_F(ShellWindow, TheDesktopAnimationSettingReachesThePageAsReducedMotion)
{
    // Reads the media query afresh on every poll, because the setting reaches the page some time
    // after the change.
    auto reduced = [] { return js("return matchMedia('(prefers-reduced-motion: reduce)').matches"); };
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(pump_main_loop_until([&] { return reduced() == "true"; }, SHELL_LIMIT_SECONDS));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(pump_main_loop_until([&] { return reduced() == "false"; }, SHELL_LIMIT_SECONDS));
}

TEST_F(ShellWindow, ACommandResolvesWithItsValueOrItsPlainErrorText)
{
    // The envelope's keys may come back in any order; the page reads them by name.
    auto same = [](std::string const& a, char const* b) { return nlohmann::json::parse(a) == nlohmann::json::parse(b); };
    // Compares parsed JSON so key order does not matter; echo with no arguments answers an empty
    // object.
    EXPECT_PRED2(same, js("return await invoke('echo', {b: null, a: [1, 2.5, 'x']})"),
        R"({"ok":true,"value":{"a":[1,2.5,"x"],"b":null}})");
    EXPECT_PRED2(same, js("return await invoke('echo')"), R"({"ok":true,"value":{}})");
    EXPECT_PRED2(same, js("return await invoke('fails', {})"),
        R"({"ok":false,"error":"database lock poisoned — restart the app"})");
    EXPECT_EQ(js("return (await invoke('fails', {})).error"), R"("database lock poisoned — restart the app")");
    EXPECT_PRED2(same, js("return await invoke('later', {})"), R"({"ok":true,"value":"from a worker"})");
    // Command names are matched exactly: a capitalized name with a trailing space is not found,
    // and the error quotes it as sent.
    EXPECT_PRED2(same, js("return await invoke('Chat_send ', {})"), R"({"ok":false,"error":"Command Chat_send  not found"})");
}

TEST_F(ShellWindow, EventsFromAWorkerThreadReachThePageInOrder)
{
    constexpr int COUNT = 300;
    // Clears the page's event log so only this burst is counted.
    js("window.events = []; return null");
    EXPECT_EQ(js("return (await invoke('emit_burst', {count: " + std::to_string(COUNT) + "})).ok"), "true");
    ASSERT_TRUE(pump_main_loop_until([] { return js("return window.events.length") == std::to_string(COUNT); },
        SHELL_LIMIT_SECONDS));
    // Each of the 300 events must arrive once, as a [name, payload] pair, with n equal to its
    // position.
    EXPECT_EQ(js("return window.events.every(([name, p], i) => name === 'tick' && p.n === i)"), "true");
}

TEST_F(ShellWindow, TheMainViewRefusesToLeaveTheAppOrigin)
{
    // Counting from the current value keeps refusals from earlier tests out of this one.
    int before = gtk().refused_main_navigations();
    js("location.href = 'https://example.com/'; return null");
    ASSERT_TRUE(pump_main_loop_until([&] { return gtk().refused_main_navigations() >= before + 1; }, SHELL_LIMIT_SECONDS));
    // An off-origin iframe is refused too and adds a second refusal, while the page stays loaded.
    js("const f = document.createElement('iframe'); f.src = 'https://example.com/'; document.body.append(f); return null");
    ASSERT_TRUE(pump_main_loop_until([&] { return gtk().refused_main_navigations() >= before + 2; }, SHELL_LIMIT_SECONDS));
    EXPECT_EQ(gtk().current_uri("main"), "halvorn://app/index.html");
    EXPECT_EQ(js("return window.pageLoaded === true"), "true");
}

TEST_F(ShellWindow, ASecondaryWindowHasNoBridgeAndItsHandlersSeeNavigationAndDestruction)
{
    std::vector<std::string> navigations;
    std::vector<WindowEvent> events;
    WindowSpec spec;
    spec.label = "schwab-login";
    spec.url = "data:text/html,<p>broker</p>";
    spec.title = "Connect Schwab — log in and approve";
    spec.width = 540;
    spec.height = 760;
    // Records every URL it is asked about and refuses any that names the loopback address; the
    // initial data URL is allowed.
    spec.on_navigation = [&](std::string const& url) {
        navigations.push_back(url);
        return url.find("127.0.0.1") == std::string::npos;
    };
    spec.on_event = [&](WindowEvent event) { events.push_back(event); };
    ASSERT_TRUE(gtk().open_window(spec));
    EXPECT_TRUE(gtk().has_window("schwab-login"));
    // A second window with a label already in use is refused.
    EXPECT_FALSE(gtk().open_window(spec)) << "labels are unique";

    ASSERT_TRUE(pump_main_loop_until(
        [] { return js("return document.readyState + ':' + document.body.textContent", "schwab-login") == "\"complete:broker\""; },
        SHELL_LIMIT_SECONDS));
    // The secondary window gets no message handler, so its page cannot reach the bridge.
    EXPECT_EQ(js("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvorn)",
                  "schwab-login"),
        "\"undefined\"");
    EXPECT_EQ(js("return (await fetch('halvorn://app/index.html').then(() => 'reached', () => 'blocked'))", "schwab-login"),
        "\"blocked\"");

    js("location.href = 'https://127.0.0.1/?code=abc%40def'; return null", "schwab-login");
    // At least two, because the initial load also passed through the handler; the refused URL is
    // the last one seen.
    ASSERT_TRUE(pump_main_loop_until([&] { return navigations.size() >= 2; }, SHELL_LIMIT_SECONDS));
    EXPECT_EQ(navigations.back(), "https://127.0.0.1/?code=abc%40def");
    // Since the handler refused, the window stays on its data URL.
    EXPECT_EQ(gtk().current_uri("schwab-login"), spec.url);

    // Destroying directly reports Destroyed without a CloseRequested first.
    gtk().destroy_window("schwab-login");
    ASSERT_TRUE(pump_main_loop_until(
        [&] { return std::find(events.begin(), events.end(), WindowEvent::Destroyed) != events.end(); }, SHELL_LIMIT_SECONDS));
    EXPECT_FALSE(gtk().has_window("schwab-login"));
    EXPECT_EQ(std::count(events.begin(), events.end(), WindowEvent::CloseRequested), 0);
}

TEST_F(ShellWindow, TheLoginWindowOpensFromItsCommandAndReportsAnEarlyCloseToThePage)
{
    // The variables are set and unset below, which would overwrite real credentials in this
    // environment.
    if (std::getenv("SCHWAB_CLIENT_ID") || std::getenv("SCHWAB_CLIENT_SECRET"))
        GTEST_SKIP() << "Schwab credentials are configured here";
    setenv("SCHWAB_CLIENT_ID", "test-client", 1);
    setenv("SCHWAB_CLIENT_SECRET", "test-secret", 1);
    // Only loopback: a port nobody listens on, under a name that is not the redirect's address.
    login_shell_for(gtk().app())->authorize_url = "http://localhost:9/v1/oauth/authorize";
    js("window.events = []; return null");
    auto answer = js("return await invoke('schwab_connect', {})");
    // The window is already open by now, so the variables are only needed while the command runs.
    unsetenv("SCHWAB_CLIENT_ID");
    unsetenv("SCHWAB_CLIENT_SECRET");
    auto reply = nlohmann::json::parse(answer);
    if (!reply["ok"].get<bool>())
        GTEST_SKIP() << "credentials not readable here: " << reply["error"];
    EXPECT_TRUE(reply["value"].is_null());
    ASSERT_TRUE(gtk().has_window("schwab-login"));
    EXPECT_TRUE(gtk().current_uri("schwab-login").starts_with("http://localhost:9/v1/oauth/authorize?"));

    // Closing before the login finishes sends the page exactly one connected event with ok false.
    gtk().close_window("schwab-login");
    ASSERT_TRUE(pump_main_loop_until([] { return js("return window.events.length") == "1"; }, SHELL_LIMIT_SECONDS));
    EXPECT_EQ(nlohmann::json::parse(js("return window.events[0]")),
        nlohmann::json::parse(R"(["schwab:connected",{"message":"Login window closed before finishing — click Connect )"
                              R"(Schwab to try again.","ok":false}])"));
    EXPECT_FALSE(gtk().has_window("schwab-login"));
}

TEST_F(ShellWindow, ClosingASecondaryWindowAsksFirstThenDestroys)
{
    std::vector<WindowEvent> events;
    WindowSpec spec;
    spec.label = "closing";
    spec.url = "data:text/html,<p>x</p>";
    spec.on_event = [&](WindowEvent event) { events.push_back(event); };
    ASSERT_TRUE(gtk().open_window(spec));
    // close_window asks first: CloseRequested is reported, then Destroyed.
    gtk().close_window("closing");
    ASSERT_TRUE(pump_main_loop_until(
        [&] { return !events.empty() && events.back() == WindowEvent::Destroyed; }, SHELL_LIMIT_SECONDS));
    auto close = std::find(events.begin(), events.end(), WindowEvent::CloseRequested);
    EXPECT_NE(close, events.end());
    EXPECT_FALSE(gtk().has_window("closing"));
}

// The page's local storage lives under the data folder and survives a restart: two runs of the
// window in two processes (this binary started again as a child) over one folder.
TEST(ShellStorageChild, Run)
{
    // Runs only when started as the child by the test below; a normal run skips it.
    char const* dir = std::getenv("HALVORN_STORAGE_CHILD_DIR");
    char const* mode = std::getenv("HALVORN_STORAGE_CHILD_MODE");
    if (!dir || !mode || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "run by ShellWindowStorage.LocalStorageSurvivesARestart";
    ShellConfig config;
    config.assets = &shell_test_assets();
    config.website_data_dir = dir;
    // The handler takes no commands, since only the page and its storage matter here.
    auto shell = GtkShell::create(config, [](App const&, CommandCall) { return false; });
    ASSERT_TRUE(shell);
    ASSERT_TRUE((*shell)->setup(nullptr));
    auto js = [&](std::string const& body) {
        return app_test::run_in_window(**shell, body, SHELL_LIMIT_SECONDS);
    };
    ASSERT_TRUE(pump_main_loop_until([&] { return js("return window.pageLoaded === true") == "true"; }, SHELL_LIMIT_SECONDS));
    if (std::string(mode) == "set") {
        EXPECT_EQ(js("localStorage.setItem('halvorn-tour-done-v1', '1'); return 'set'"), "\"set\"");
        // The web view writes its storage a moment later; give it that moment before the process ends.
        pump_main_loop_until([] { return false; }, 3);
    } else {
        // The value goes to stdout, which the parent reads through its pipe.
        std::printf("stored=%s\n", js("return localStorage.getItem('halvorn-tour-done-v1')").c_str());
    }
    std::fflush(stdout);
}

TEST(ShellWindowStorage, LocalStorageSurvivesARestart)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no display";
    testkit::TempDir dir;
    // Path of this test binary, started again as the child.
    auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto run = [&](char const* mode) {
        // Sets both variables, runs only the child test, and discards stderr so just the printed
        // line is read.
        std::string command = "HALVORN_STORAGE_CHILD_DIR='" + (dir.path() / "webdata").string()
            + "' HALVORN_STORAGE_CHILD_MODE=" + mode + " '" + self + "' --gtest_filter=ShellStorageChild.Run 2>/dev/null";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[512];
            while (fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        return output;
    };
    run("set");
    // The first child writes and exits; finding "1" in a second process shows the value was kept
    // on disk under webdata.
    EXPECT_NE(run("get").find("stored=\"1\""), std::string::npos);
}

namespace {

// Returns the first visible message dialog among the toplevels, or null; only the list is freed,
// not the widgets it points to.
GtkWidget* shown_message_dialog()
{
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node && !found; node = node->next)
        if (GTK_IS_MESSAGE_DIALOG(node->data) && gtk_widget_get_visible(GTK_WIDGET(node->data)))
            found = GTK_WIDGET(node->data);
    g_list_free(toplevels);
    return found;
}

// Appends each label's text and a newline, recursing through gtk_container_forall, which also
// reaches a container's internal children.
void collect_label_texts(GtkWidget* widget, gpointer texts)
{
    if (GTK_IS_LABEL(widget))
        static_cast<std::string*>(texts)->append(gtk_label_get_text(GTK_LABEL(widget))).append("\n");
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect_label_texts, texts);
}

}

TEST_F(ShellWindow, APageDialogIsTheAppsOwnTitledWithTheWindowsTitleAndShowsNoAddress)
{
    struct Case {
        char const* ask;
        gint response;
        char const* answer;
    };
    // DELETE_EVENT, meaning the dialog was closed, answers like cancel. For alert, JSON.stringify
    // returns undefined and String turns it into the text "undefined", so window.dialogAnswer
    // holds "undefined".
    Case const cases[] = {
        { "confirm('Clear the whole conversation? This cannot be undone.')", GTK_RESPONSE_OK, "true" },
        { "confirm('Clear the whole conversation? This cannot be undone.')", GTK_RESPONSE_CANCEL, "false" },
        { "confirm('Clear the whole conversation? This cannot be undone.')", GTK_RESPONSE_DELETE_EVENT, "false" },
        { "prompt('Clear the whole conversation? This cannot be undone.', 'typed')", GTK_RESPONSE_OK, "\"typed\"" },
        { "prompt('Clear the whole conversation? This cannot be undone.', 'typed')", GTK_RESPONSE_CANCEL, "null" },
        { "alert('Clear the whole conversation? This cannot be undone.')", GTK_RESPONSE_OK, "undefined" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.ask) + " answered " + std::to_string(c.response));
        // The dialog holds the page's script until it is answered: asked from a timer, once this
        // call has had its answer.
        js(std::string("window.dialogAnswer = 'waiting'; setTimeout(() => { window.dialogAnswer = String(JSON.stringify(")
            + c.ask + ")); }, 300); return null");
        GtkWidget* dialog = nullptr;
        ASSERT_TRUE(pump_main_loop_until([&] { return (dialog = shown_message_dialog()) != nullptr; }, SHELL_LIMIT_SECONDS));
        // The dialog carries the main window's default title rather than a title from the page.
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), MainWindowConfig {}.title.c_str());
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        std::string texts;
        collect_label_texts(dialog, &texts);
        EXPECT_NE(texts.find("Clear the whole conversation? This cannot be undone."), std::string::npos) << texts;
        // Neither the page's address scheme nor the word JavaScript may appear in the dialog.
        EXPECT_EQ(texts.find("halvorn:"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("JavaScript"), std::string::npos) << texts;
        // Answers the dialog as a user would; the timer's script only resumes after this.
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        EXPECT_TRUE(pump_main_loop_until([&] { return js("return window.dialogAnswer") == nlohmann::json(c.answer).dump(); },
            SHELL_LIMIT_SECONDS))
            << js("return window.dialogAnswer");
        // Once answered, the dialog is gone.
        EXPECT_EQ(shown_message_dialog(), nullptr);
    }
}
