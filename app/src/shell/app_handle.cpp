/*
 * App bundles shared ownership of the shell, runtime, state registry and optional job bodies, and
 * sends events to the page as JSON text through the shell. WeakApp holds the same parts weakly so
 * that handlers do not keep them alive. Its lock rebuilds an App only while every part it started
 * with still exists.
 */
#include <halvorn/app/shell/shell.h>
#include <halvorn/core/json.h>

namespace halvorn {

App::App(std::shared_ptr<Shell> shell, std::shared_ptr<Runtime> runtime, std::shared_ptr<StateRegistry> states,
    std::shared_ptr<JobBodies const> job_bodies)
    : m_shell(std::move(shell))
    , m_runtime(std::move(runtime))
    , m_states(std::move(states))
    , m_job_bodies(std::move(job_bodies))
{
}

bool App::emit(std::string_view event, nlohmann::json const& payload) const
{
    return m_shell->emit(event, dump_json(payload));
}

bool App::emit(std::string_view event, nlohmann::ordered_json const& payload) const
{
    return m_shell->emit(event, dump_json(payload));
}

// m_has_job_bodies records whether job bodies existed at capture, so an App built without them can
// still be locked rather than looking expired.
WeakApp::WeakApp(App const& app)
    : m_shell(app.m_shell)
    , m_runtime(app.m_runtime)
    , m_states(app.m_states)
    , m_job_bodies(app.m_job_bodies)
    , m_has_job_bodies(app.m_job_bodies != nullptr)
{
}

std::optional<App> WeakApp::lock() const
{
    auto shell = m_shell.lock();
    auto runtime = m_runtime.lock();
    auto states = m_states.lock();
    auto job_bodies = m_job_bodies.lock();
    // Any expired part makes lock fail, so once the shell is gone no App is handed out.
    if (!shell || !runtime || !states || (m_has_job_bodies && !job_bodies))
        return std::nullopt;
    return App(std::move(shell), std::move(runtime), std::move(states), std::move(job_bodies));
}

}
