// The built front end in the real window: the embedded page loads in WebKit, its first call
// reaches the core, and a pushed snapshot draws the scan view (screenshot kept in the build folder).

#include "window_script.h"

#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/testkit/temp_dir.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace halvorn;

namespace {

constexpr int PAGE_LIMIT_SECONDS = 60;

std::mutex page_calls_mutex;
std::vector<std::string> page_calls;

bool answer_page_call(App const&, CommandCall call)
{
    {
        std::lock_guard lock(page_calls_mutex);
        page_calls.push_back(call.name + " " + call.args.value.dump());
    }
    if (call.name == "scan_get_state") {
        call.reply->resolve("null");
        return true;
    }
    if (call.name == "follow_list") {
        call.reply->resolve(R"([{"ticker":"QQQ","load_bearing":true,"added_at":1},{"ticker":"NVDA","load_bearing":false,"added_at":2}])");
        return true;
    }
    if (call.name == "config_get") {
        call.reply->resolve(R"({"pct_mode":"percent","tape_summary_mode":"deterministic"})");
        return true;
    }
    if (call.name == "scan_select_ticker") {
        call.reply->reject("no market snapshot yet");
        return true;
    }
    return false;
}

std::vector<std::string> calls_so_far()
{
    std::lock_guard lock(page_calls_mutex);
    return page_calls;
}

bool built_page()
{
    auto index = load_asset(app_assets(), "index.html");
    return index && index->bytes.find("id=\"root\"") != std::string::npos;
}

class PageWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY") || !built_page())
            return;
        data_dir = new testkit::TempDir();
        ShellConfig config;
        config.assets = &app_assets();
        config.website_data_dir = data_dir->path() / "webdata";
        // As on a machine with a GPU: the page moves unless the desktop asks for reduced motion.
        config.paints_on_cpu = false;
        auto created = GtkShell::create(config, answer_page_call);
        ASSERT_TRUE(created) << created.error();
        shell = new std::shared_ptr<GtkShell>(*created);
        ASSERT_TRUE((*shell)->setup(nullptr));
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        if (!built_page())
            GTEST_SKIP() << "the front end was not built into this copy";
        ASSERT_TRUE(shell);
    }

    static GtkShell& gtk() { return **shell; }

    static std::string js(std::string const& body)
    {
        return app_test::run_in_window(gtk(), body, PAGE_LIMIT_SECONDS);
    }

    static bool page_shows(std::string const& text)
    {
        return pump_main_loop_until(
            [&] { return js("return document.body.innerText.includes(" + nlohmann::json(text).dump() + ")") == "true"; },
            PAGE_LIMIT_SECONDS);
    }

    static inline testkit::TempDir* data_dir = nullptr;
    static inline std::shared_ptr<GtkShell>* shell = nullptr;
};

std::string read_page_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

TEST_F(PageWindow, ThePageAsksTheCoreForTheSnapshotFirstAndDrawsThePushedOne)
{
    ASSERT_TRUE(page_shows("Waiting for the first market-data snapshot…"));
    EXPECT_EQ(js("return document.title"), "\"Halvorn\"");
    // The page starts in an effect after its first paint, so the calls and the wizard may come
    // a little after the waiting text.
    ASSERT_TRUE(pump_main_loop_until([] { return calls_so_far().size() >= 2; }, PAGE_LIMIT_SECONDS));
    auto first = calls_so_far();
    EXPECT_EQ(first[0], "scan_get_state {}");
    EXPECT_EQ(first[1], "follow_list {}");
    EXPECT_TRUE(pump_main_loop_until(
        [] { return js("return document.querySelectorAll('.wiz-backdrop').length") == "1"; }, PAGE_LIMIT_SECONDS))
        << "a first start opens the setup wizard";

    // Setup done: the page starts again without the wizard, with the same first calls.
    js("localStorage.setItem('halvorn-setup-done-v1', '1'); location.reload(); return null");
    auto second_start = [] {
        auto all = calls_so_far();
        auto first_start = std::find(all.begin(), all.end(), "scan_get_state {}");
        auto next = first_start == all.end() ? all.end() : std::find(first_start + 1, all.end(), "scan_get_state {}");
        return next == all.end() || next + 1 == all.end() ? std::string() : *(next + 1);
    };
    ASSERT_TRUE(pump_main_loop_until([&] { return !second_start().empty(); }, PAGE_LIMIT_SECONDS));
    EXPECT_EQ(second_start(), "follow_list {}");
    ASSERT_TRUE(page_shows("Waiting for the first market-data snapshot…"));
    EXPECT_EQ(js("return document.querySelectorAll('.wiz-backdrop').length"), "0");

    // The real core's payload of a scan pass, as the scan loop's golden test keeps it.
    auto snapshot = read_page_file(HALVORN_TEST_DATA "/golden_scan_state.json");
    ASSERT_FALSE(snapshot.empty());
    ASSERT_TRUE(gtk().emit("scan:state", snapshot));
    ASSERT_TRUE(page_shows("Market open — auto-refreshing every 60s"));
    EXPECT_EQ(js("return document.querySelectorAll('.node').length"), "24") << "every ticker but the one without data";
    EXPECT_EQ(js("return document.querySelectorAll('.mq-item').length"), "4") << "the marquee follows the follow list";
    EXPECT_EQ(js("return document.querySelector('.node[data-ticker=SMH]').offsetWidth"), "104");
    EXPECT_EQ(js("return getComputedStyle(document.querySelector('.node[data-ticker=SMH]')).color"), "\"rgb(0, 255, 136)\"");
    EXPECT_EQ(js("return document.querySelector('.node[data-ticker=NVDA]').offsetWidth"), "86");
    EXPECT_EQ(js("return getComputedStyle(document.querySelector('.node[data-ticker=NVDA]')).color"), "\"rgb(88, 196, 255)\"");

    // Give the window time to paint, then keep a picture of the whole virtual screen.
    pump_main_loop_until([] { return false; }, 4);
    EXPECT_EQ(std::system("timeout 30 import -window root page_window.png"), 0);

    // A click on a node opens the ticker module; the core's refusal shows as sent.
    js("const el = document.querySelector('.node[data-ticker=TSLA]'); const n = el.getBoundingClientRect();"
       "const at = {bubbles: true, clientX: n.x + n.width / 2, clientY: n.y + n.height / 2, pointerId: 1, button: 0};"
       "el.dispatchEvent(new PointerEvent('pointerdown', at)); el.dispatchEvent(new PointerEvent('pointerup', at));"
       "return null");
    ASSERT_TRUE(page_shows("no market snapshot yet"));
    EXPECT_EQ(js("return document.querySelector('[data-cell=enter] .val').textContent"), "\"177.64\"");
    auto later = calls_so_far();
    EXPECT_EQ(later.back(), R"(scan_select_ticker {"ticker":"TSLA"})");
}

TEST_F(PageWindow, TheDesktopsReducedMotionHoldsThePageStill)
{
    auto snapshot = read_page_file(HALVORN_TEST_DATA "/golden_scan_state.json");
    // The page listens only once it has started; until it draws the snapshot, send it again.
    ASSERT_TRUE(pump_main_loop_until(
        [&] {
            gtk().emit("scan:state", snapshot);
            return js("return document.body.innerText.includes('Market open — auto-refreshing every 60s')") == "true";
        },
        PAGE_LIMIT_SECONDS));
    auto running = [] { return js("return document.getAnimations().filter((a) => a.playState === 'running').length"); };
    auto still = [] { return js("return document.documentElement.getAttribute('data-still')"); };
    EXPECT_EQ(still(), "null");
    EXPECT_NE(running(), "0") << "the glows breathe and the marquee moves";

    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(pump_main_loop_until([&] { return still() == "\"reduced-motion\""; }, PAGE_LIMIT_SECONDS));
    EXPECT_EQ(running(), "0");
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(pump_main_loop_until([&] { return still() == "null"; }, PAGE_LIMIT_SECONDS));
    EXPECT_NE(running(), "0");
}
