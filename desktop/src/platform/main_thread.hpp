#pragma once

// The one way from another thread to the main thread. Work is queued onto
// the main loop (the default main context) and runs there in the order it
// was posted, once the loop runs; work posted before the loop starts waits
// for it. Once shutdown has begun, work is dropped instead: it never runs,
// here or on any other thread, and a caller that waits for it gets an error.
//
// Threads: construct and shut down on the main thread; is_current, require,
// post and call from any thread. The Application owns its MainThread and
// shuts it down when its event loop has ended; a MainThread must outlive
// every thread that posts to it.

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvix::platform {

// The error of work that was dropped because the application is shutting down.
inline constexpr std::string_view kShuttingDown = "the application is shutting down";

enum class Posted {
    Queued,
    // Shutdown has begun; the task was destroyed without running.
    Dropped,
};

// A result that one side gives once and another waits for: the first answer
// wins and later ones are ignored, so a completion and a drop may race.
template <typename T> class OnceResult {
public:
    void give(T value)
    {
        std::call_once(m_once, [&] { m_promise.set_value(std::move(value)); });
    }
    std::future<T> future() { return m_promise.get_future(); }

private:
    std::once_flag m_once;
    std::promise<T> m_promise;
};

class MainThread {
public:
    // The calling thread becomes the main thread.
    MainThread();
    MainThread(MainThread const&) = delete;
    MainThread& operator=(MainThread const&) = delete;
    MainThread(MainThread&&) = delete;
    MainThread& operator=(MainThread&&) = delete;
    ~MainThread();

    bool is_current() const { return std::this_thread::get_id() == m_id; }

    // Stops the process with a message naming what was called off the main thread.
    void require(char const* what) const;

    // Queues task for the main loop. After shutdown has begun the task is not
    // queued: on_drop runs instead, on the calling thread. A task that is
    // still waiting when shutdown begins is dropped the same way, with its
    // on_drop running on the main thread.
    Posted post(std::function<void()> task, std::function<void()> on_drop = {});

    // Runs work on the main thread and gives its result: at once when called
    // there, else through post, waiting for it. Fails with kShuttingDown when
    // shutdown drops the work.
    template <typename T> std::expected<T, std::string> call(std::function<std::expected<T, std::string>()> work)
    {
        if (is_current()) {
            return work();
        }
        auto result = std::make_shared<OnceResult<std::expected<T, std::string>>>();
        auto future = result->future();
        post([result, work = std::move(work)] { result->give(work()); },
            [result] { result->give(std::unexpected(std::string(kShuttingDown))); });
        return future.get();
    }

    // Begins shutdown: drops every queued task and every later one. Main thread only.
    void shut_down();

    struct Queue;

private:
    std::thread::id m_id;
    std::shared_ptr<Queue> m_queue;
};

} // namespace orvix::platform
