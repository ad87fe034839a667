#pragma once

// The task layer: two pools so that long work never starves short work.
//  - spawn():      short tasks (command bodies that answer the page), on a fixed set of workers;
//  - spawn_long(): long or blocking tasks (the scan loop, jobs, assistant turns, a login completion,
//                  fetches of a join set), each on a thread of its own from a pool that grows when
//                  every thread is busy, so a minutes-long stream never holds a thread anyone else needs.
// An exception escaping a task never leaves it: it becomes the task's error.

#include <halvorn/core/error.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace halvorn {

// The error of a task whose body threw.
std::string task_exception_text(std::exception_ptr error);

// Runs fn and turns an escaping exception into an error text. fn may return a value, void or an
// ErrorOr<T, std::string> (whose error passes through unchanged).
template<typename F>
auto run_catching(F&& fn);

namespace detail {

template<typename T>
struct is_error_or : std::false_type { };
template<typename T>
struct is_error_or<std::expected<T, std::string>> : std::true_type { };

class WorkerPool {
public:
    // fixed_workers == 0: grow a thread for every task that finds no idle one.
    explicit WorkerPool(std::size_t fixed_workers, std::string_view name);
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void post(std::function<void()> task);
    std::size_t thread_count() const;
    // Until no task is queued or running.
    void wait_idle();

private:
    void start_thread_locked();
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_quiet;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_elastic;
    bool m_stopping = false;
    std::string m_name;
};

}

class Runtime {
public:
    // short_workers: threads of the short-task pool (at least 1).
    explicit Runtime(std::size_t short_workers = 4);
    // Waits for every queued and running task to finish.
    ~Runtime();
    Runtime(Runtime const&) = delete;
    Runtime& operator=(Runtime const&) = delete;

    // Fire and forget. An exception escaping the task is written as one line to stderr ("task: ...").
    void spawn(std::function<void()> task);
    void spawn_long(std::function<void()> task);

    // With a result: the future holds the value, or the error text (an ErrorOr's own error, or the
    // text of an escaping exception).
    template<typename F>
    auto submit(F fn) { return submit_to(*m_short, std::move(fn)); }
    template<typename F>
    auto submit_long(F fn) { return submit_to(*m_long, std::move(fn)); }

    // Runs every function side by side on the long pool and waits for all of them; results in
    // the order of the inputs, each as submit_long gives it (an ErrorOr<T> result stays one level).
    template<typename T>
    auto join_all(std::vector<std::function<T()>> jobs);

    std::size_t long_thread_count() const { return m_long->thread_count(); }
    // Until both pools have nothing queued or running (tests use it before tearing down).
    void wait_idle();

private:
    template<typename F>
    auto submit_to(detail::WorkerPool& pool, F fn);

    std::unique_ptr<detail::WorkerPool> m_short;
    std::unique_ptr<detail::WorkerPool> m_long;
};

// A wake-up signal that stores at most one notification: a notification given while nobody waits
// is kept and ends the next wait at once; more notifications before that wait are one.
class Notify {
public:
    void notify_one();
    void wait();
    // True when a notification ended the wait, false when the time ran out.
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_permit = false;
};

// A mutex around a value that, like a lock whose holder failed half-way, refuses every later lock
// once an exception has left a critical section: the value may be half-changed.
template<typename T>
class PoisoningMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept
            : m_owner(std::exchange(other.m_owner, nullptr))
            , m_lock(std::move(other.m_lock))
            , m_exceptions(other.m_exceptions)
        {
        }
        Guard(Guard const&) = delete;
        Guard& operator=(Guard const&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_owner && std::uncaught_exceptions() > m_exceptions)
                m_owner->m_poisoned.store(true);
        }
        T& operator*() const { return m_owner->m_value; }
        T* operator->() const { return &m_owner->m_value; }

    private:
        friend class PoisoningMutex;
        explicit Guard(PoisoningMutex& owner)
            : m_owner(&owner)
            , m_lock(owner.m_mutex)
            , m_exceptions(std::uncaught_exceptions())
        {
        }
        PoisoningMutex* m_owner;
        std::unique_lock<std::mutex> m_lock;
        int m_exceptions;
    };

    PoisoningMutex() = default;
    explicit PoisoningMutex(T value) : m_value(std::move(value)) { }

    // Nothing when poisoned.
    std::optional<Guard> lock()
    {
        Guard guard(*this);
        if (m_poisoned.load())
            return std::nullopt;
        return std::optional<Guard>(std::move(guard));
    }
    bool poisoned() const { return m_poisoned.load(); }
    void poison() { m_poisoned.store(true); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_poisoned { false };
    T m_value {};
};

// ---- templates ----

template<typename F>
auto run_catching(F&& fn)
{
    using R = std::invoke_result_t<F&>;
    if constexpr (detail::is_error_or<R>::value) {
        try {
            return fn();
        } catch (...) {
            return R(fail(task_exception_text(std::current_exception())));
        }
    } else if constexpr (std::is_void_v<R>) {
        try {
            fn();
            return ErrorOr<void>();
        } catch (...) {
            return ErrorOr<void>(fail(task_exception_text(std::current_exception())));
        }
    } else {
        try {
            return ErrorOr<R>(fn());
        } catch (...) {
            return ErrorOr<R>(fail(task_exception_text(std::current_exception())));
        }
    }
}

template<typename F>
auto Runtime::submit_to(detail::WorkerPool& pool, F fn)
{
    using Result = decltype(run_catching(fn));
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    pool.post([promise, fn = std::move(fn)]() mutable { promise->set_value(run_catching(fn)); });
    return future;
}

template<typename T>
auto Runtime::join_all(std::vector<std::function<T()>> jobs)
{
    using Result = decltype(run_catching(std::declval<std::function<T()>&>()));
    std::vector<std::future<Result>> futures;
    futures.reserve(jobs.size());
    for (auto& job : jobs)
        futures.push_back(submit_long(std::move(job)));
    std::vector<Result> results;
    results.reserve(futures.size());
    for (auto& future : futures)
        results.push_back(future.get());
    return results;
}

}
