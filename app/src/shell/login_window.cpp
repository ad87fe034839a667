#include <halvorn/app/shell/login_window.h>

namespace halvorn {

namespace {

// Lives in the app's states, so it holds the app weakly; once the app is gone (an exchange that
// ends after the app was dropped) every call does nothing.
class AppLoginShell final : public SchwabLoginShell {
public:
    explicit AppLoginShell(App const& app) : m_app(app) { }

    void emit(std::string_view event, nlohmann::json const& payload) override
    {
        if (auto app = m_app.lock())
            app->emit(event, payload);
    }
    bool login_window_open() override
    {
        auto app = m_app.lock();
        return app && app->shell().has_window(SCHWAB_LOGIN_WINDOW_LABEL);
    }
    void destroy_login_window() override
    {
        if (auto app = m_app.lock())
            app->shell().destroy_window(SCHWAB_LOGIN_WINDOW_LABEL);
    }
    void close_login_window() override
    {
        if (auto app = m_app.lock())
            app->shell().close_window(SCHWAB_LOGIN_WINDOW_LABEL);
    }

    ErrorOr<void> open_login_window(
        LoginWindowSpec const& spec, LoginNavigationHandler on_navigation, LoginWindowEventHandler on_event) override
    {
        WindowSpec window;
        window.label = spec.label;
        window.url = spec.url;
        window.title = spec.title;
        window.width = spec.width;
        window.height = spec.height;
        window.focus = spec.focused;
        window.on_navigation = std::move(on_navigation);
        window.on_event = [on_event = std::move(on_event)](WindowEvent event) {
            if (!on_event)
                return;
            switch (event) {
            case WindowEvent::Destroyed:
                on_event(LoginWindowEvent::Destroyed);
                break;
            case WindowEvent::CloseRequested:
                on_event(LoginWindowEvent::CloseRequested);
                break;
            default:
                on_event(LoginWindowEvent::Other);
                break;
            }
        };
        auto app = m_app.lock();
        if (!app)
            return fail(std::string("the app is closing"));
        return app->shell().open_window(std::move(window));
    }

    void spawn(std::function<void()> task) override
    {
        if (auto app = m_app.lock())
            app->runtime().spawn_long(std::move(task));
    }

private:
    WeakApp m_app;
};

}

namespace {

// The login's handlers hold its shell weakly, so the app's states keep the one login shell alive
// for as long as the app lives.
struct LoginShellState {
    SchwabLoginShellHandle handle;
};

}

SchwabLoginShellHandle login_shell_for(App const& app)
{
    if (auto existing = app.state<LoginShellState>())
        return existing->handle;
    app.states().manage(std::make_shared<LoginShellState>(LoginShellState { std::make_shared<AppLoginShell>(app) }));
    return app.state<LoginShellState>()->handle;
}

}
