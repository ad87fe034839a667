/*
 * Runs the desktop shell on GTK and WebKitGTK. One main window shows the bundled app over its own
 * URI scheme and carries a script-message bridge: page calls go through on_script_message to the
 * command handler, and answers are posted back on the main thread. Events from any thread queue in
 * Impl and are drained in an idle callback into window.__halvornEvent. Secondary windows show
 * outside pages in a separate web context with no bridge and report navigation and window events
 * to their handlers. create must run on the thread that later calls run; commands are refused
 * until setup succeeds, and run returns once the main window is destroyed.
 */
#include "shell/held_reply.h"
#include "shell/page_chrome.h"
#include "shell/page_clipboard.h"

#include <halvorn/app/shell/gtk_shell.h>
#include <halvorn/core/json.h>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace halvorn {

namespace {

// Runs fn on the main loop's thread: at once when called there, else queued in order.
void run_on_main(std::function<void()> fn)
{
    // The callable moves to the heap because GLib passes only a pointer; the destroy notify frees
    // it after the call.
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Describes one secondary window, owned by Impl::windows; its raw pointer is the data of every
// signal of the window and its view.
struct SecondaryWindow {
    GtkShell::Impl* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    NavigationHandler on_navigation;
    WindowEventHandler on_event;
    // These hold the last size and position seen, so a configure event reports only what changed;
    // all start at 0.
    int width = 0, height = 0, x = 0, y = 0;
};

}

struct GtkShell::Impl {
    ShellConfig config;
    CommandHandler handler;
    std::optional<App> app;
    // Set in create; Reply and open_window compare against it to decide whether to hop to the main
    // loop.
    std::thread::id main_thread;

    GtkWidget* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    WebKitWebContext* main_context = nullptr;
    WebKitWebContext* external_context = nullptr;
    // Atomic because emit and has_window read it from other threads.
    std::atomic<bool> main_open { false };
    // Set by setup; page calls are refused until then.
    bool ready = false;
    // Lets the destroy handler quit only a loop that run started.
    bool loop_running = false;
    // Counts navigations and pop-ups refused in the main view, as read by
    // refused_main_navigations.
    int refused_navigations = 0;

    // Main thread only.
    std::map<std::string, std::unique_ptr<SecondaryWindow>> windows;
    // Labels of the open windows, for look-ups from any thread.
    std::mutex labels_mutex;
    std::set<std::string> labels;

    std::mutex events_mutex;
    std::deque<std::pair<std::string, std::string>> events;
    // True while an idle drain is queued, so emits made between drains share that one drain.
    bool drain_scheduled = false;

    void drain_events();
    void on_script_message(JSCValue* message, WebKitScriptMessageReply* reply);
    ErrorOr<void> open_window_here(WindowSpec spec);
    WebKitWebView* view_of(std::string_view label);
};

namespace {

// ---- the app's own scheme ----

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer data)
{
    auto* impl = static_cast<GtkShell::Impl*>(data);
    // Example: "<origin>/css/a%20b.css?v=2" yields the path "/css/a b.css", and load_asset then
    // drops the leading slash.
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    auto refuse = [&](char const* why) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", why);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    };
    // Only the main view may load app resources; a secondary window asking for one is refused.
    if (webkit_uri_scheme_request_get_web_view(request) != impl->main_view || !uri.starts_with(APP_ORIGIN))
        return refuse("not an app resource");
    auto path = uri.substr(std::string_view(APP_ORIGIN).size());
    path = path.substr(0, path.find_first_of("?#"));
    // g_uri_unescape_string returns null for escapes it rejects, and that request is refused.
    char* decoded = g_uri_unescape_string(std::string(path).c_str(), nullptr);
    if (!decoded)
        return refuse("bad path");
    std::string decoded_path(decoded);
    g_free(decoded);
    auto asset = impl->config.assets ? load_asset(*impl->config.assets, decoded_path) : std::nullopt;
    if (!asset)
        return refuse("no such app resource");

    auto size = static_cast<gint64>(asset->bytes.size());
    // The bytes move to the heap and GBytes owns them, freeing them when WebKit is done with the
    // stream.
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // WebKit keeps its own references, so these are dropped right after the request is finished.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

// ---- main view policy ----

gboolean main_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* impl = static_cast<GtkShell::Impl*>(data);
    // Pop-ups from the app page are always refused and counted.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        ++impl->refused_navigations;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // Other decision types, such as response decisions, take WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    char const* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Navigation stays only within the app origin; every other target is refused and counted.
    if (on_app_origin(uri))
        return FALSE;
    ++impl->refused_navigations;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean main_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    static_cast<GtkShell::Impl*>(data)->on_script_message(message, reply);
    return TRUE;
}

void main_web_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer)
{
    fmt::print(stderr, "shell: the page's web process ended ({}); reloading\n",
        reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
    // The page reloads in a new web process, so state kept only in the page is lost.
    webkit_web_view_reload(view);
}

void main_window_destroyed(GtkWidget*, gpointer data)
{
    auto* impl = static_cast<GtkShell::Impl*>(data);
    // Clearing the pointers makes later event drains and page calls see no main view.
    impl->main_open = false;
    impl->main_view = nullptr;
    impl->main_window = nullptr;
    if (impl->loop_running)
        gtk_main_quit();
}

// ---- secondary windows ----

void send_window_event(SecondaryWindow* window, WindowEvent event)
{
    if (window->on_event) {
        // Handlers run inside GTK callbacks, so any exception is caught and logged rather than
        // unwinding through C code.
        auto result = run_catching([&] { window->on_event(event); });
        if (!result)
            fmt::print(stderr, "shell: window event handler of {} failed: {}\n", window->label, result.error());
    }
}

gboolean secondary_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
    gpointer data)
{
    auto* window = static_cast<SecondaryWindow*>(data);
    // Other decisions, such as responses, are left to WebKit.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The handler sees the target of both ordinary navigations and pop-ups.
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool proceed = true;
    if (window->on_navigation) {
        auto verdict = run_catching([&] { return window->on_navigation(uri); });
        // A handler that fails cancels: nothing it did not approve gets loaded.
        proceed = verdict && *verdict;
    }
    if (!proceed) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A page's pop-up opens in the same window.
        webkit_policy_decision_ignore(decision);
        // After approval, the pop-up's URL is loaded in this view, so no new window is made.
        webkit_web_view_load_uri(view, uri.c_str());
        return TRUE;
    }
    return FALSE;
}

gboolean secondary_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    send_window_event(static_cast<SecondaryWindow*>(data), WindowEvent::CloseRequested);
    // FALSE lets the close go ahead; the handler is told but cannot veto it.
    return FALSE;
}

gboolean secondary_focus_in(GtkWidget*, GdkEvent*, gpointer data)
{
    send_window_event(static_cast<SecondaryWindow*>(data), WindowEvent::Focused);
    return FALSE;
}

gboolean secondary_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    send_window_event(static_cast<SecondaryWindow*>(data), WindowEvent::Unfocused);
    return FALSE;
}

gboolean secondary_configure(GtkWidget*, GdkEventConfigure* event, gpointer data)
{
    auto* window = static_cast<SecondaryWindow*>(data);
    // Because the fields start at 0, the first configure event reports Resized, and also Moved
    // unless the window sits at 0,0.
    if (event->width != window->width || event->height != window->height) {
        window->width = event->width;
        window->height = event->height;
        send_window_event(window, WindowEvent::Resized);
    }
    if (event->x != window->x || event->y != window->y) {
        window->x = event->x;
        window->y = event->y;
        send_window_event(window, WindowEvent::Moved);
    }
    return FALSE;
}

void secondary_destroyed(GtkWidget*, gpointer data)
{
    auto* window = static_cast<SecondaryWindow*>(data);
    auto* impl = window->shell;
    // The record is moved out first so it outlives the erase, since window and its label point
    // into it until this function returns.
    auto owned = std::move(impl->windows[window->label]);
    impl->windows.erase(window->label);
    {
        std::lock_guard lock(impl->labels_mutex);
        // Dropping the label before the Destroyed event means has_window already reports the
        // window gone inside the handler.
        impl->labels.erase(window->label);
    }
    send_window_event(window, WindowEvent::Destroyed);
    // The window's signals are gone with it; `owned` frees the record here.
}

}

// ---- events to the page ----

void GtkShell::Impl::drain_events()
{
    std::deque<std::pair<std::string, std::string>> batch;
    {
        std::lock_guard lock(events_mutex);
        // Swapping under the lock and clearing the flag before running lets emits made during this
        // drain schedule the next one.
        batch.swap(events);
        drain_scheduled = false;
    }
    // With no main view, or with a page off the app origin, the whole batch is dropped rather than
    // kept.
    if (!main_view || !on_app_origin(webkit_web_view_get_uri(main_view)))
        return;
    for (auto const& [name, payload] : batch) {
        // void discards the result, and the guard skips events when the page has not installed
        // __halvornEvent; an empty payload is sent as null.
        auto script = fmt::format("void (window.__halvornEvent && window.__halvornEvent({}, {}))",
            dump_json_string(name), payload.empty() ? std::string("null") : payload);
        webkit_web_view_evaluate_javascript(
            main_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
}

// ---- page calls ----

namespace {

void answer_on_main(std::shared_ptr<HeldReply> pending, bool ok, std::string const& json_text)
{
    // The envelope is {"ok":true,"value":…} or {"ok":false,"error":…}, and empty text becomes
    // null.
    auto envelope = ok ? fmt::format(R"({{"ok":true,"value":{}}})", json_text.empty() ? "null" : json_text)
                       : fmt::format(R"({{"ok":false,"error":{}}})", json_text.empty() ? "null" : json_text);
    JSCValue* value = jsc_value_new_from_json(pending->context, envelope.c_str());
    if (value) {
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    } else {
        // The page gets an error instead of a value when the envelope fails to parse.
        webkit_script_message_reply_return_error_message(pending->reply, "the core's answer is not JSON");
    }
}

}

void GtkShell::Impl::on_script_message(JSCValue* message, WebKitScriptMessageReply* reply)
{
    auto pending = std::make_shared<HeldReply>(reply, message);
    auto main_thread_id = main_thread;
    // The reply may be completed on any thread; off the main thread the answer is queued to it, so
    // the WebKit reply is always answered on the main thread.
    auto answer = std::make_shared<Reply>([pending, main_thread_id](bool ok, std::string json_text) {
        if (std::this_thread::get_id() == main_thread_id) {
            answer_on_main(pending, ok, json_text);
            return;
        }
        run_on_main([pending, ok, json_text = std::move(json_text)] { answer_on_main(pending, ok, json_text); });
    });

    // Every refusal below answers through the same Reply, so the page always receives an answer.
    if (!main_view || !on_app_origin(webkit_web_view_get_uri(main_view)))
        return answer->reject("the command bridge answers only the app's own page");
    if (!ready || !app)
        return answer->reject("Halvorn is still starting — try again in a moment");
    if (!jsc_value_is_object(message))
        return answer->reject("a page call must be an object {cmd, args}");

    JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
    bool cmd_ok = jsc_value_is_string(cmd);
    std::string name;
    if (cmd_ok) {
        char* text = jsc_value_to_string(cmd);
        name = text;
        g_free(text);
    }
    g_object_unref(cmd);
    if (!cmd_ok)
        return answer->reject("a page call must name its command in `cmd`");

    CommandArgs args;
    JSCValue* raw = jsc_value_object_get_property(message, "args");
    // Binary arguments are not converted to JSON here; the handler gets CommandArgs::bytes()
    // instead.
    if (jsc_value_is_array_buffer(raw) || jsc_value_is_typed_array(raw)) {
        args = CommandArgs::bytes();
    } else if (!jsc_value_is_undefined(raw) && !jsc_value_is_null(raw)) {
        char* json = jsc_value_to_json(raw, 0);
        auto parsed = json ? CommandArgs::parse(json) : ErrorOr<CommandArgs>(fail(std::string("not JSON")));
        g_free(json);
        if (!parsed) {
            g_object_unref(raw);
            return answer->reject(fmt::format("the arguments of {} are not a JSON value", name));
        }
        args = std::move(*parsed);
    }
    g_object_unref(raw);

    // The handler may answer later through the Reply it receives; returning false means no command
    // has that name.
    auto handled = run_catching([&] { return handler(*app, CommandCall { name, std::move(args), answer }); });
    // An exception from the handler becomes a rejection carrying its text.
    if (!handled)
        return answer->reject(handled.error());
    if (!*handled)
        answer->reject(command_not_found_text(name));
}

// ---- secondary windows ----

WebKitWebView* GtkShell::Impl::view_of(std::string_view label)
{
    // The main label maps to the main view; other labels are looked up in windows, which only the
    // main thread changes.
    if (label == config.window.label)
        return main_view;
    auto found = windows.find(std::string(label));
    return found == windows.end() ? nullptr : found->second->view;
}

ErrorOr<void> GtkShell::Impl::open_window_here(WindowSpec spec)
{
    // The main window's label counts as taken, so it can never be reused.
    if (spec.label == config.window.label || windows.contains(spec.label))
        return fail(fmt::format("a window labelled `{}` already exists", spec.label));
    GError* error = nullptr;
    if (!g_uri_is_valid(spec.url.c_str(), G_URI_FLAGS_NONE, &error)) {
        std::string text = fmt::format("invalid URL: {}", error ? error->message : spec.url);
        g_clear_error(&error);
        return fail(text);
    }
    // One external context, made on first use and shared by every secondary window, keeps their
    // site data in its own directories, apart from the main view's.
    if (!external_context) {
        auto base = config.website_data_dir / "external";
        auto cache = config.website_data_dir / "external-cache";
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        external_context = webkit_web_context_new_with_website_data_manager(manager);
        g_object_unref(manager);
    }

    auto record = std::make_unique<SecondaryWindow>();
    record->shell = this;
    record->label = spec.label;
    record->on_navigation = std::move(spec.on_navigation);
    record->on_event = std::move(spec.on_event);
    record->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(record->window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(record->window), spec.width, spec.height);
    // A fresh view in the external context: its own content manager, so no bridge.
    record->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(external_context));
    gtk_container_add(GTK_CONTAINER(record->window), GTK_WIDGET(record->view));

    // raw stays valid after the move into windows, because the map holds the unique_ptr rather
    // than the record.
    auto* raw = record.get();
    g_signal_connect(record->view, "decide-policy", G_CALLBACK(secondary_decide_policy), raw);
    g_signal_connect(record->window, "delete-event", G_CALLBACK(secondary_delete), raw);
    g_signal_connect(record->window, "focus-in-event", G_CALLBACK(secondary_focus_in), raw);
    g_signal_connect(record->window, "focus-out-event", G_CALLBACK(secondary_focus_out), raw);
    g_signal_connect(record->window, "configure-event", G_CALLBACK(secondary_configure), raw);
    g_signal_connect(record->window, "destroy", G_CALLBACK(secondary_destroyed), raw);

    {
        // The label is published before the window shows, so has_window sees it at once from any
        // thread.
        std::lock_guard lock(labels_mutex);
        labels.insert(spec.label);
    }
    windows.emplace(spec.label, std::move(record));
    gtk_widget_show_all(raw->window);
    webkit_web_view_load_uri(raw->view, spec.url.c_str());
    if (spec.focus) {
        gtk_window_present(GTK_WINDOW(raw->window));
        gtk_widget_grab_focus(GTK_WIDGET(raw->view));
    }
    return {};
}

// ---- GtkShell ----

GtkShell::GtkShell() : m_impl(std::make_unique<Impl>()) { }

GtkShell::~GtkShell() = default;

ErrorOr<std::shared_ptr<GtkShell>> GtkShell::create(ShellConfig config, CommandHandler handler)
{
    // Fails with an error when there is no display instead of aborting.
    if (!gtk_init_check(nullptr, nullptr))
        return fail(std::string("cannot open the display (is a desktop session or DISPLAY available?)"));

    auto shell = std::shared_ptr<GtkShell>(new GtkShell());
    auto& impl = *shell->m_impl;
    impl.config = std::move(config);
    impl.handler = std::move(handler);
    // The calling thread becomes the main thread, and run must be called on it.
    impl.main_thread = std::this_thread::get_id();
    // The App holds this shell as its shell part, along with a new Runtime sized by short_workers
    // and an empty StateRegistry.
    impl.app.emplace(shell, std::make_shared<Runtime>(impl.config.short_workers), std::make_shared<StateRegistry>(),
        impl.config.job_bodies);

    auto const& data_dir = impl.config.website_data_dir;
    // The main view's site data and cache go under "main" and "main-cache" in the data directory,
    // apart from the external windows' data.
    auto base = data_dir / "main";
    auto cache = data_dir / "main-cache";
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    impl.main_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(impl.main_context, APP_SCHEME, serve_app_scheme, &impl, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(impl.main_context);
    // Registered as secure and CORS-enabled, so pages on the app scheme count as a secure origin
    // and may use CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Page calls arrive under the name "halvorn" and expect a reply, which the detailed signal
    // connected below receives.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "halvorn", nullptr);
    if (impl.config.paints_on_cpu) {
        // On the CPU every frame of a glow or the moving marquee is painted, copied and mapped: a
        // core for decoration. The page's still form stops all of it before its first frame.
        WebKitUserScript* still = webkit_user_script_new("window.halvornPaintsOnCpu = true;",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, still);
        webkit_user_script_unref(still);
    }
    g_signal_connect(content, "script-message-with-reply-received::halvorn", G_CALLBACK(main_script_message), &impl);

    impl.main_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", impl.main_context, "user-content-manager", content, nullptr));
    bridge_clipboard_images(impl.main_view, content);
    // The view holds its own reference to the content manager, so this one is dropped.
    g_object_unref(content);
    give_page_app_chrome(impl.main_view);
    // In software, compositing redraws the whole window every frame while anything changes:
    // several cores. Painting the changed rectangles costs a fraction of that.
    if (impl.config.paints_on_cpu)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(impl.main_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(impl.main_view, "decide-policy", G_CALLBACK(main_decide_policy), &impl);
    g_signal_connect(impl.main_view, "web-process-terminated", G_CALLBACK(main_web_process_ended), &impl);

    auto const& window = impl.config.window;
    impl.main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(impl.main_window), window.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(impl.main_window), window.width, window.height);
    GdkGeometry hints {};
    hints.min_width = window.min_width;
    hints.min_height = window.min_height;
    // Only a minimum size is set; the window can grow without bound.
    gtk_window_set_geometry_hints(GTK_WINDOW(impl.main_window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(impl.main_window), GTK_WIDGET(impl.main_view));
    g_signal_connect(impl.main_window, "destroy", G_CALLBACK(main_window_destroyed), &impl);
    // Set before the window shows, so emits from now on report it as open.
    impl.main_open = true;

    gtk_widget_show_all(impl.main_window);
    // The first load is APP_ORIGIN followed by the configured entry.
    auto entry = std::string(APP_ORIGIN) + window.entry;
    webkit_web_view_load_uri(impl.main_view, entry.c_str());
    gtk_widget_grab_focus(GTK_WIDGET(impl.main_view));
    return shell;
}

App const& GtkShell::app() const
{
    return *m_impl->app;
}

ErrorOr<void> GtkShell::setup(SetupHook const& hook)
{
    // A failing or throwing hook returns its error and leaves ready false, so page calls keep
    // getting the starting message.
    if (hook)
        TRY(run_catching([&] { return hook(*m_impl->app); }));
    m_impl->ready = true;
    return {};
}

void GtkShell::run()
{
    // Returns at once if the main window is already gone.
    if (!m_impl->main_open)
        return;
    m_impl->loop_running = true;
    // Blocks until main_window_destroyed quits the loop.
    gtk_main();
    m_impl->loop_running = false;
}

bool GtkShell::emit(std::string_view event, std::string payload_json)
{
    auto* impl = m_impl.get();
    {
        std::lock_guard lock(impl->events_mutex);
        // Events are queued even when the main window is closed; the return value tells the caller
        // whether they can still arrive.
        impl->events.emplace_back(std::string(event), std::move(payload_json));
        if (!impl->drain_scheduled) {
            impl->drain_scheduled = true;
            // Only the first emit after a drain adds an idle source; later ones join its batch.
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer data) -> gboolean {
                    static_cast<Impl*>(data)->drain_events();
                    return G_SOURCE_REMOVE;
                },
                impl, nullptr);
        }
    }
    return impl->main_open.load();
}

ErrorOr<void> GtkShell::open_window(WindowSpec spec)
{
    // On the main thread the window opens at once; elsewhere the call waits on a future until the
    // main loop has run the open, and exceptions come back as errors.
    if (std::this_thread::get_id() == m_impl->main_thread)
        return m_impl->open_window_here(std::move(spec));
    auto done = std::make_shared<std::promise<ErrorOr<void>>>();
    auto result = done->get_future();
    auto* impl = m_impl.get();
    run_on_main([impl, done, spec = std::move(spec)]() mutable {
        done->set_value(run_catching([&] { return impl->open_window_here(std::move(spec)); }));
    });
    return result.get();
}

bool GtkShell::has_window(std::string_view label)
{
    // The main label is answered from main_open, and other labels from labels under its mutex, so
    // either can be read from any thread.
    if (label == m_impl->config.window.label)
        return m_impl->main_open.load();
    std::lock_guard lock(m_impl->labels_mutex);
    return m_impl->labels.contains(std::string(label));
}

void GtkShell::close_window(std::string_view label)
{
    auto* impl = m_impl.get();
    // Queued to the main loop and not waited for; an unknown label, or the main window's label,
    // does nothing.
    run_on_main([impl, label = std::string(label)] {
        auto found = impl->windows.find(label);
        // gtk_window_close goes through delete-event, so the handler gets CloseRequested before
        // Destroyed.
        if (found != impl->windows.end())
            gtk_window_close(GTK_WINDOW(found->second->window));
    });
}

void GtkShell::destroy_window(std::string_view label)
{
    auto* impl = m_impl.get();
    run_on_main([impl, label = std::string(label)] {
        auto found = impl->windows.find(label);
        // gtk_widget_destroy skips delete-event, so only Destroyed is reported.
        if (found != impl->windows.end())
            gtk_widget_destroy(found->second->window);
    });
}

void GtkShell::call_javascript(std::string_view label, std::string body, std::function<void(ErrorOr<std::string>)> done)
{
    auto* view = m_impl->view_of(label);
    if (!view)
        return done(fail(fmt::format("no window labelled `{}`", label)));
    // The callback moves to the heap; the completion takes it back into a unique_ptr so it is
    // freed on every path.
    auto* heap = new std::function<void(ErrorOr<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(ErrorOr<std::string>)>> callback(
                static_cast<std::function<void(ErrorOr<std::string>)>*>(data));
            GError* error = nullptr;
            JSCValue* value
                = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (!value) {
                std::string text = error ? error->message : "script failed";
                g_clear_error(&error);
                (*callback)(fail(text));
                return;
            }
            // An undefined result reads as "null"; any other result is returned as its JSON text.
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*callback)(text);
        },
        heap);
}

std::string GtkShell::current_uri(std::string_view label)
{
    auto* view = m_impl->view_of(label);
    char const* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    // Returns "" when the label has no view or the view has no URI yet.
    return uri ? uri : "";
}

int GtkShell::refused_main_navigations() const
{
    return m_impl->refused_navigations;
}

bool pump_main_loop_until(std::function<bool()> const& done, int limit_seconds)
{
    // Example: a limit_seconds of 5 puts the deadline 5,000,000 µs ahead.
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limit_seconds) * G_USEC_PER_SEC;
    // A periodic wake-up so that the deadline is seen even when nothing else happens.
    guint ticker = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool held = done();
    while (!held && g_get_monotonic_time() < deadline) {
        // Each iteration blocks until some source fires, which the ticker keeps to about 20 ms at
        // most.
        g_main_context_iteration(nullptr, TRUE);
        held = done();
    }
    g_source_remove(ticker);
    // Returns done's last answer, which is false when the deadline came first.
    return held;
}

}
