// The one way to the main thread: work posted from other threads before,
// during and after the main loop runs only on the main thread, in the order
// each thread posted it, and once shutdown has begun it is dropped, never
// run anywhere, with waiting callers told so. Run under ThreadSanitizer too.

#include "desktop/src/platform/main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <glib.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using orvix::platform::kShuttingDown;
using orvix::platform::MainThread;
using orvix::platform::Posted;

constexpr int kThreads = 4;
constexpr int kTasksPerThread = 500;

struct Record {
    int thread;
    int sequence;
    bool on_main;
};

TEST(MainThread, RunsWorkFromOtherThreadsOnTheLoopInPostOrder)
{
    MainThread main_thread;
    auto const main_id = std::this_thread::get_id();
    // Touched only by tasks, which must all run on this thread.
    std::vector<Record> records;

    // Before the loop: queued, not run.
    std::thread([&] {
        for (int i = 0; i < kTasksPerThread; ++i) {
            main_thread.post([&, i] { records.push_back({ -1, i, std::this_thread::get_id() == main_id }); });
        }
    }).join();
    EXPECT_TRUE(records.empty()) << "nothing runs before the loop";

    // During the loop: several threads post at once, and each waits for one result.
    auto* loop = g_main_loop_new(nullptr, FALSE);
    std::atomic<int> finished = 0;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    std::vector<int> answers(static_cast<std::size_t>(kThreads), 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTasksPerThread; ++i) {
                main_thread.post([&, t, i] { records.push_back({ t, i, std::this_thread::get_id() == main_id }); });
            }
            auto const answer = main_thread.call<int>([&, t]() -> std::expected<int, std::string> {
                return std::this_thread::get_id() == main_id ? t * 10 : -1;
            });
            answers.at(static_cast<std::size_t>(t)) = answer.value_or(-2);
            if (finished.fetch_add(1) + 1 == kThreads) {
                main_thread.post([loop] { g_main_loop_quit(loop); });
            }
        });
    }
    g_main_loop_run(loop);
    for (auto& thread : threads) {
        thread.join();
    }
    g_main_loop_unref(loop);

    ASSERT_EQ(records.size(), static_cast<std::size_t>((kThreads + 1) * kTasksPerThread));
    std::vector<int> next(static_cast<std::size_t>(kThreads) + 1, 0);
    for (auto const& record : records) {
        EXPECT_TRUE(record.on_main);
        EXPECT_EQ(record.sequence, next.at(static_cast<std::size_t>(record.thread + 1))++)
            << "thread " << record.thread;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(answers.at(static_cast<std::size_t>(t)), t * 10);
    }
    EXPECT_EQ(main_thread.call<int>([]() -> std::expected<int, std::string> { return 7; }), 7)
        << "the main thread's own call runs at once";
}

TEST(MainThread, DropsWorkOnceShutdownHasBegun)
{
    MainThread main_thread;
    std::atomic<int> ran = 0;
    std::atomic<int> dropped = 0;

    // Queued before shutdown, never run: dropped by it, on this thread.
    std::thread([&] {
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(main_thread.post([&] { ++ran; }, [&] { ++dropped; }), Posted::Queued);
        }
    }).join();

    // A caller that waits while shutdown begins is released with an error,
    // whether its work was queued before shutdown or refused after it.
    std::atomic<bool> calling = false;
    std::expected<int, std::string> waited = 0;
    std::thread waiter([&] {
        calling = true;
        waited = main_thread.call<int>([&]() -> std::expected<int, std::string> {
            ++ran;
            return 1;
        });
    });
    while (!calling) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main_thread.shut_down();
    waiter.join();
    EXPECT_EQ(waited, std::unexpected(std::string(kShuttingDown)));
    EXPECT_EQ(dropped, 10);

    // After shutdown: refused at once, on the posting thread.
    std::thread([&] {
        auto const poster = std::this_thread::get_id();
        bool dropped_here = false;
        EXPECT_EQ(main_thread.post([&] { ++ran; }, [&] { dropped_here = std::this_thread::get_id() == poster; }),
            Posted::Dropped);
        EXPECT_TRUE(dropped_here);
        EXPECT_EQ(main_thread.call<int>([]() -> std::expected<int, std::string> { return 1; }),
            std::unexpected(std::string(kShuttingDown)));
    }).join();

    // Even if the loop runs again, nothing that was dropped comes back.
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) { }
    EXPECT_EQ(ran, 0);
}

} // namespace
