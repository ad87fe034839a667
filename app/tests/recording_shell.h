#pragma once

// A window layer that records what the app asks of it, for tests that need no display.

#include <halvorn/app/jobs/runner.h>
#include <halvorn/app/shell/shell.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace halvorn::app_test {

struct EmittedEvent {
    std::string name;
    std::string payload; // JSON text as sent
};

class RecordingShell : public Shell {
public:
    bool emit(std::string_view event, std::string payload_json) override
    {
        {
            std::lock_guard lock(m_mutex);
            // The lock is released before notify_all, so woken waiters do not immediately block
            // again on the mutex. Every event is recorded and the call always reports success.
            m_events.push_back({ std::string(event), std::move(payload_json) });
        }
        m_changed.notify_all();
        return true;
    }
    ErrorOr<void> open_window(WindowSpec spec) override
    {
        std::lock_guard lock(m_mutex);
        // The second member of insert's result is false when the label is already present. A
        // duplicate label is rejected and its spec is not stored.
        if (!m_windows.insert(spec.label).second)
            return fail(std::string("a window with that label exists"));
        m_specs.push_back(std::move(spec));
        return {};
    }
    bool has_window(std::string_view label) override
    {
        std::lock_guard lock(m_mutex);
        return m_windows.contains(std::string(label));
    }
    // Closing is recorded exactly like destroying: the label and its spec both go.
    void close_window(std::string_view label) override { destroy_window(label); }
    void destroy_window(std::string_view label) override
    {
        std::lock_guard lock(m_mutex);
        m_windows.erase(std::string(label));
        // As the real shell does: a destroyed window's handlers (which may hold the app) go too.
        std::erase_if(m_specs, [&](WindowSpec const& spec) { return spec.label == label; });
    }

    std::vector<EmittedEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy, so callers can inspect it after the lock is released.
        return m_events;
    }
    // Waits (bounded) until at least `count` events were emitted; returns them.
    std::vector<EmittedEvent> wait_for_events(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        // The predicate covers events emitted before the call and spurious wakeups. On timeout the
        // list is returned as it is, possibly shorter than count, so callers must check its size.
        m_changed.wait_for(lock, limit, [&] { return m_events.size() >= count; });
        return m_events;
    }

private:
    // Mutable so that the const events() can still lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EmittedEvent> m_events;
    std::set<std::string> m_windows;
    std::vector<WindowSpec> m_specs;
};

struct TestApp {
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
    std::shared_ptr<StateRegistry> states = std::make_shared<StateRegistry>();
    std::shared_ptr<JobBodies> bodies = std::make_shared<JobBodies>();
    // Declared after the shared pointers, so they are constructed before App receives them.
    App app { shell, runtime, states, bodies };

    // The destructor body runs before any member is destroyed, so pending tasks finish while app
    // and shell still exist.
    ~TestApp() { runtime->wait_idle(); }
};

}
