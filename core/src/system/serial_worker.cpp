/*
 * Runs posted jobs in order on one thread that post() starts on first use. post() queues each job
 * under m_mutex and wakes run(), which takes jobs from the front and runs each with the lock
 * released. The destructor sets m_stopping, and run() still drains the queue before it returns.
 */
#include "core/src/system/serial_worker.hpp"

#include <pthread.h>
#include <system_error>

namespace orvix::system {

SerialWorker::SerialWorker(std::string name)
    : m_name(std::move(name))
{
}

SerialWorker::~SerialWorker()
{
    {
        std::scoped_lock const lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SerialWorker::post(Job job)
{
    {
        std::scoped_lock const lock(m_mutex);
        bool no_thread = false;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
                pthread_setname_np(m_thread.native_handle(), m_name.c_str());
            } catch (std::system_error const&) {
                // The job runs below, outside the lock.
                no_thread = true;
            }
        }
        if (!no_thread) {
            m_jobs.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    // This runs on the caller's thread only when the thread could not be started, so the queue is
    // empty and order is kept.
    job();
}

void SerialWorker::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // The queue is empty here only when stopping, so queued jobs finish before exit.
        if (m_jobs.empty()) {
            return;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace orvix::system
