#pragma once

// The window layer as the rest of the app sees it: events to the page, secondary windows, the
// managed states and the runtime, reached through one cheap-to-copy application handle. The GTK
// backend (gtk_shell.h) implements Shell; tests use a recording one.

#include <halvorn/app/runtime/runtime.h>
#include <halvorn/core/error.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>

namespace halvorn {

struct JobBodies;

enum class WindowEvent {
    CloseRequested,
    Destroyed,
    Focused,
    Unfocused,
    Resized,
    Moved,
};

// Called on the main thread with the target URL before each navigation of a window's main frame;
// false cancels the navigation.
using NavigationHandler = std::function<bool(std::string const& url)>;
// Called on the main thread for every event of a window, the destruction included (also when the
// program destroyed the window).
using WindowEventHandler = std::function<void(WindowEvent event)>;

// A secondary window showing an external page. It never gets the command bridge or the events.
struct WindowSpec {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    bool focus = true;
    NavigationHandler on_navigation;
    WindowEventHandler on_event;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Hands an event to the main window's page, from any thread; events reach the page in the
    // order they were emitted. False when there is no page to receive it.
    virtual bool emit(std::string_view event, std::string payload_json) = 0;
    // From any thread; returns once the window exists or could not be built. Labels are unique:
    // an existing label is an error.
    virtual ErrorOr<void> open_window(WindowSpec spec) = 0;
    virtual bool has_window(std::string_view label) = 0;
    // As if the user closed it (a close request, then destruction).
    virtual void close_window(std::string_view label) = 0;
    // Destroys it at once, without a close request. Only hands the request to the event loop.
    virtual void destroy_window(std::string_view label) = 0;
};

// The managed states, by type. Registered once at start-up, read by everyone after. The registry
// belongs to the app, so a state that needs the app holds a WeakApp: a whole App in a state would
// own the registry that owns it, and neither would ever be freed.
class StateRegistry {
public:
    // False (and the value dropped) when a state of that type is already registered.
    template<typename T>
    bool manage(std::shared_ptr<T> state)
    {
        std::unique_lock lock(m_mutex);
        return m_states.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(state))).second;
    }
    // Null when not registered.
    template<typename T>
    std::shared_ptr<T> get() const
    {
        std::shared_lock lock(m_mutex);
        auto found = m_states.find(std::type_index(typeid(T)));
        if (found == m_states.end())
            return nullptr;
        return std::static_pointer_cast<T>(found->second);
    }

private:
    mutable std::shared_mutex m_mutex;
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

// The job bodies are only carried here, for the job runner: the window layer never runs one.
class App {
public:
    // Without job bodies no job can be started.
    App(std::shared_ptr<Shell> shell, std::shared_ptr<Runtime> runtime, std::shared_ptr<StateRegistry> states,
        std::shared_ptr<JobBodies const> job_bodies);

    Shell& shell() const { return *m_shell; }
    Runtime& runtime() const { return *m_runtime; }
    StateRegistry& states() const { return *m_states; }
    // Null when the app was built without any.
    JobBodies const* job_bodies() const { return m_job_bodies.get(); }

    template<typename T>
    std::shared_ptr<T> state() const { return m_states->get<T>(); }

    // Writes the payload compactly (its keys as the JSON value holds them) and emits it.
    bool emit(std::string_view event, nlohmann::json const& payload) const;
    bool emit(std::string_view event, nlohmann::ordered_json const& payload) const;

private:
    friend class WeakApp;

    std::shared_ptr<Shell> m_shell;
    std::shared_ptr<Runtime> m_runtime;
    std::shared_ptr<StateRegistry> m_states;
    std::shared_ptr<JobBodies const> m_job_bodies;
};

// An app handle that keeps nothing alive, for what the app's own states hold.
class WeakApp {
public:
    explicit WeakApp(App const& app);
    // The app while some copy of it still lives; nothing once it is gone.
    std::optional<App> lock() const;

private:
    std::weak_ptr<Shell> m_shell;
    std::weak_ptr<Runtime> m_runtime;
    std::weak_ptr<StateRegistry> m_states;
    std::weak_ptr<JobBodies const> m_job_bodies;
    bool m_has_job_bodies = false;
};

}
