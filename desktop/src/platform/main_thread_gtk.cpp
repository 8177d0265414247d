// Tasks wait in a queue of our own; each one posted attaches a GLib idle
// source to the default main context that runs the oldest waiting task.
// Attaching is safe from any thread and never runs anything on the caller's
// thread, as g_main_context_invoke does whenever nobody owns the context
// (before the loop starts and after it has ended). The tasks themselves only
// pass between threads under the queue's lock, never through GLib.

#include "desktop/src/platform/main_thread.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <glib.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvix::platform {

namespace {

struct Task {
    std::function<void()> work;
    std::function<void()> on_drop;
};

} // namespace

struct MainThread::Queue {
    std::mutex mutex;
    bool accepting = true;
    std::deque<Task> tasks;
    // One attached source for each waiting task.
    std::unordered_set<GSource*> sources;
};

namespace {

gboolean run_oldest_task(gpointer data)
{
    auto* queue = static_cast<MainThread::Queue*>(data);
    Task task;
    {
        std::scoped_lock const lock(queue->mutex);
        queue->sources.erase(g_main_current_source());
        if (queue->tasks.empty()) {
            return G_SOURCE_REMOVE;
        }
        task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
    }
    task.work();
    return G_SOURCE_REMOVE;
}

} // namespace

MainThread::MainThread()
    : m_id(std::this_thread::get_id())
    , m_queue(std::make_shared<Queue>())
{
}

MainThread::~MainThread() { shut_down(); }

void MainThread::require(char const* what) const
{
    if (!is_current()) {
        std::fprintf(stderr, "%s called off the main thread\n", what);
        std::abort();
    }
}

Posted MainThread::post(std::function<void()> task, std::function<void()> on_drop)
{
    std::unique_lock lock(m_queue->mutex);
    if (!m_queue->accepting) {
        lock.unlock();
        if (on_drop) {
            on_drop();
        }
        return Posted::Dropped;
    }
    m_queue->tasks.push_back(Task { std::move(task), std::move(on_drop) });
    // Attached under the lock, so that shutdown finds every source attached.
    auto* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_oldest_task, m_queue.get(), nullptr);
    m_queue->sources.insert(source);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
    return Posted::Queued;
}

void MainThread::shut_down()
{
    require("MainThread::shut_down");
    std::deque<Task> dropped;
    std::vector<GSource*> sources;
    {
        std::scoped_lock const lock(m_queue->mutex);
        m_queue->accepting = false;
        dropped.swap(m_queue->tasks);
        sources.assign(m_queue->sources.begin(), m_queue->sources.end());
        m_queue->sources.clear();
    }
    // Outside the lock: a task's on_drop may post, and be dropped, itself.
    for (auto* source : sources) {
        g_source_destroy(source);
    }
    for (auto& task : dropped) {
        if (task.on_drop) {
            task.on_drop();
        }
    }
}

} // namespace orvix::platform
