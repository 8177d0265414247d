#pragma once

// One background thread that runs the jobs posted to it one at a time, in
// the order they were posted, so that slow file work never holds the main
// thread and still completes in the order it was asked for. The thread
// starts with the first job. post() may be called from any thread; the
// destructor runs the jobs still queued, then joins the thread, and must not
// be called from a job.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvix::system {

class SerialWorker {
public:
    using Job = std::move_only_function<void()>;

    // The name the thread carries in the system's tools (15 bytes at most).
    explicit SerialWorker(std::string name);
    SerialWorker(SerialWorker const&) = delete;
    SerialWorker& operator=(SerialWorker const&) = delete;
    SerialWorker(SerialWorker&&) = delete;
    SerialWorker& operator=(SerialWorker&&) = delete;
    ~SerialWorker();

    // Queues the job. When no thread can be made, the job runs here and now,
    // so that it is never lost.
    void post(Job job);

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace orvix::system
