/*
 * Runs tasks on two worker pools: a short pool with a fixed number of threads and an elastic long
 * pool that adds a thread whenever queued tasks outnumber idle threads. Runtime wraps each task so
 * that a failure is printed to stderr instead of escaping a worker. Notify is a single-permit
 * signal, and the waiter consumes each permit. On teardown the short pool is drained and joined
 * before the long pool.
 */
#include <halvorn/app/runtime/runtime.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace halvorn {

// Needs a non-null exception_ptr. An exception that does not derive from std::exception gets the
// generic text.
std::string task_exception_text(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return fmt::format("internal error: {}", e.what());
    } catch (...) {
        return "internal error: unknown exception";
    }
}

namespace detail {

// Zero fixed workers selects elastic mode with no threads at start; post then creates threads as
// tasks arrive.
WorkerPool::WorkerPool(std::size_t fixed_workers, std::string_view name)
    : m_elastic(fixed_workers == 0)
    , m_name(name)
{
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < fixed_workers; ++i)
        start_thread_locked();
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // A task may still post to this pool while it drains; take the thread list under the lock.
    std::vector<std::thread> threads;
    // Loops because a task still running during the join may post, and in elastic mode that starts
    // a new thread in m_threads. The loop ends only when a swap finds the list empty.
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_threads.empty())
                break;
            threads.swap(m_threads);
        }
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }
}

void WorkerPool::start_thread_locked()
{
    m_threads.emplace_back([this] { work(); });
}

void WorkerPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
        // Every queued task that no idle thread will take gets a thread of its own.
        if (m_elastic && m_queue.size() > m_idle)
            start_thread_locked();
    }
    m_wake.notify_one();
}

std::size_t WorkerPool::thread_count() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::wait_idle()
{
    std::unique_lock lock(m_mutex);
    // Idle means nothing is queued and every thread is waiting. A task that is still running keeps
    // m_idle below the thread count.
    m_quiet.wait(lock, [this] { return m_queue.empty() && m_idle == m_threads.size(); });
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // The thread counts itself idle and wakes wait_idle callers before it goes to sleep.
        ++m_idle;
        m_quiet.notify_all();
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        // A worker exits only when the pool is stopping and the queue is empty, so tasks posted
        // before destruction still run.
        if (m_queue.empty())
            return; // stopping, nothing left to run
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        // Destroys the task and its captures before the lock is retaken, so their destructors
        // never run while m_mutex is held.
        task = nullptr;
        lock.lock();
    }
}

}

namespace {

std::function<void()> reporting(std::function<void()> task)
{
    return [task = std::move(task)] {
        auto result = run_catching(task);
        if (!result)
            fmt::print(stderr, "task: {}\n", result.error());
    };
}

}

// A request for zero short workers still gives one thread, because a fixed pool of zero would
// switch to elastic mode.
Runtime::Runtime(std::size_t short_workers)
    : m_short(std::make_unique<detail::WorkerPool>(std::max<std::size_t>(short_workers, 1), "short"))
    , m_long(std::make_unique<detail::WorkerPool>(0, "long"))
{
}

Runtime::~Runtime()
{
    // Short tasks may hand work to the long pool: drain them first.
    m_short.reset();
    m_long.reset();
}

void Runtime::wait_idle()
{
    // A short task may hand work to the long pool and the other way round.
    m_short->wait_idle();
    m_long->wait_idle();
    // The second check of the short pool catches work that long tasks posted back to it. A longer
    // chain of hand-offs is not waited for.
    m_short->wait_idle();
}

void Runtime::spawn(std::function<void()> task)
{
    m_short->post(reporting(std::move(task)));
}

void Runtime::spawn_long(std::function<void()> task)
{
    m_long->post(reporting(std::move(task)));
}

void Notify::notify_one()
{
    {
        std::lock_guard lock(m_mutex);
        m_permit = true;
    }
    m_cv.notify_one();
}

// A notify made while no one waits is kept as one permit, and several notifies before a wait
// collapse into a single permit.
void Notify::wait()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_permit; });
    m_permit = false;
}

// On timeout it returns false and leaves the permit as it was.
bool Notify::wait_for(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, timeout, [this] { return m_permit; }))
        return false;
    m_permit = false;
    return true;
}

}
