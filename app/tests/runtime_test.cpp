/*
 * Tests for the Runtime task pools, Notify and PoisoningMutex. The Runtime tests cover spawn and
 * submit, their long-running counterparts, and join_all. Each test shows how results and thrown
 * exceptions come back as ErrorOr values through futures. Notify is checked for how it keeps a
 * notification made with no waiter. PoisoningMutex is checked for refusing access after an
 * exception escapes while it is held.
 */
#include <halvorn/app/runtime/runtime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

using namespace halvorn;
using namespace std::chrono_literals;

// A generous bound that only turns a deadlock into a failure; nothing here measures speed.
constexpr auto DEADLOCK_GUARD = 30s;

TEST(Runtime, BlockedLongTasksNeitherStarveShortTasksNorEachOther)
{
    Runtime runtime(1);
    std::promise<void> release;
    // A shared_future is captured by value, so each of the twelve tasks can wait on the same
    // release.
    auto released = release.get_future().share();
    // None of the tasks finishes before release, so the latch reaches zero only if all twelve are
    // running at the same time.
    std::latch all_started(12);
    for (int i = 0; i < 12; ++i) {
        runtime.spawn_long([&, released] {
            all_started.count_down();
            released.wait();
        });
    }
    // Every blocked task got a thread of its own: they all started.
    all_started.wait();

    // submit returns a future of an ErrorOr, so get() is followed by value().
    auto short_result = runtime.submit([] { return 7; });
    ASSERT_EQ(short_result.wait_for(DEADLOCK_GUARD), std::future_status::ready);
    EXPECT_EQ(short_result.get().value(), 7);

    auto another_long = runtime.submit_long([] { return std::string("fetched"); });
    ASSERT_EQ(another_long.wait_for(DEADLOCK_GUARD), std::future_status::ready);
    EXPECT_EQ(another_long.get().value(), "fetched");

    release.set_value();
    runtime.wait_idle();
    // Twelve blocked tasks plus the later submit_long come to at least 13 long threads. That shows
    // the extra task did not wait for a blocked thread to free up.
    EXPECT_GE(runtime.long_thread_count(), 13u);
}

TEST(Runtime, AnEscapingExceptionBecomesTheTaskError)
{
    Runtime runtime(1);
    auto thrown = runtime.submit([]() -> int { throw std::runtime_error("boom"); });
    // A std::exception's what() text is reported behind the "internal error: " prefix.
    EXPECT_EQ(thrown.get().error(), "internal error: boom");

    // A task that itself returns ErrorOr has its error passed through unwrapped and unprefixed.
    auto failed = runtime.submit_long([]() -> ErrorOr<int> { return fail(std::string("HTTP 500")); });
    EXPECT_EQ(failed.get().error(), "HTTP 500");

    // An exception that is not a std::exception has no message, so a fixed text is used.
    auto unknown = runtime.submit([]() { throw 42; });
    EXPECT_EQ(unknown.get().error(), "internal error: unknown exception");

    // A fire-and-forget task that throws leaves the workers running.
    runtime.spawn([] { throw std::logic_error("lost"); });
    runtime.spawn_long([] { throw std::logic_error("lost too"); });
    // Both pools still answer after the throwing tasks, one pool per check.
    EXPECT_EQ(runtime.submit([] { return 1; }).get().value(), 1);
    EXPECT_EQ(runtime.submit_long([] { return 2; }).get().value(), 2);
}

TEST(Runtime, JoinAllKeepsTheOrderOfItsInputs)
{
    Runtime runtime(1);
    std::vector<std::function<int()>> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back([i]() -> int {
            // Only job 3 fails; the others return i * 10, so job 5 yields 50 at index 5.
            if (i == 3)
                throw std::runtime_error("ticker 3 failed");
            return i * 10;
        });
    }
    auto results = runtime.join_all(std::move(jobs));
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            EXPECT_EQ(results[i].error(), "internal error: ticker 3 failed");
        else
            EXPECT_EQ(results[i].value(), i * 10);
    }
}

TEST(Notify, StoresOneNotificationGivenWhileNobodyWaits)
{
    Notify notify;
    notify.notify_one();
    notify.notify_one();
    // A zero wait consumes the stored notification without blocking.
    EXPECT_TRUE(notify.wait_for(0ms));
    // The two notifications were one.
    EXPECT_FALSE(notify.wait_for(1ms));

    std::atomic<bool> woke = false;
    std::thread waiter([&] {
        notify.wait();
        woke = true;
    });
    // Whether this runs before or after the waiter starts waiting, the stored notification wakes
    // it, so the join cannot hang.
    notify.notify_one();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(PoisoningMutex, AnExceptionInsideTheLockPoisonsIt)
{
    PoisoningMutex<std::vector<int>> guarded;
    {
        auto value = guarded.lock();
        // lock() returns a falsy value once the mutex is poisoned; here it must still be usable.
        ASSERT_TRUE(value);
        (*value)->push_back(1);
    }
    EXPECT_FALSE(guarded.poisoned());
    try {
        auto value = guarded.lock();
        (*value)->push_back(2);
        // The guard is still alive when this throws, and its destruction during unwinding marks
        // the mutex poisoned.
        throw std::runtime_error("half done");
    } catch (std::runtime_error const&) {
    }
    EXPECT_TRUE(guarded.poisoned());
    EXPECT_FALSE(guarded.lock());
}

TEST(Runtime, JoinAllKeepsAFailureValueOneLevelDeep)
{
    Runtime runtime(1);
    std::vector<std::function<ErrorOr<int>()>> jobs = {
        [] { return ErrorOr<int>(1); },
        [] { return ErrorOr<int>(fail(std::string("HTTP 429"))); },
    };
    auto results = runtime.join_all(std::move(jobs));
    // Jobs that return ErrorOr<int> yield ErrorOr<int> results, not nested ErrorOr<ErrorOr<int>>.
    static_assert(std::is_same_v<decltype(results), std::vector<ErrorOr<int>>>);
    EXPECT_EQ(results[0].value(), 1);
    EXPECT_EQ(results[1].error(), "HTTP 429");
}
