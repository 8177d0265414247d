#pragma once

// The connection threads of a running bridge: each is tracked in a shared
// list together with a duplicate of its socket, so that stop can shut the
// connection down while the thread is blocked in a read or a write.
// The list is shared by the listener thread (which adds and reaps) and the
// thread that runs stop (which cancels and joins); every use takes its lock.

#include "core/src/mcp/host/poisonable_mutex.hpp"
#include "core/src/mcp/host/tracked_thread.hpp"
#include "core/src/system/unique_fd.hpp"

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace orvix::mcp::host {

struct BridgeWorker {
    // A duplicate of the connection's socket; closed when the worker is joined.
    system::UniqueFd socket;
    TrackedThread handle;
};

struct WorkerList {
    PoisonableMutex mutex;
    std::vector<BridgeWorker> workers;
};

// What a connection thread does with its connection (which the thread owns
// and closes): 0, or the errno of the I/O error that ended it.
using ConnectionWork = std::function<int(int connection)>;

// Duplicates the connection's socket (on failure, returns the errno and starts
// nothing), starts a thread that runs work on the connection and adds the
// worker to the list. The thread fails when work ends with an I/O error while
// running is still true, or through an exception.
std::expected<void, int> spawn_tracked_worker(WorkerList& list, std::shared_ptr<std::atomic<bool>> const& running,
    system::UniqueFd connection, ConnectionWork work);

// Shuts down, both ways, the socket of every worker in the list; removes none.
void cancel_workers(WorkerList& list);

// Waits for the worker's thread and closes its socket; true when the thread failed.
bool worker_join_failed(BridgeWorker& worker);

// Joins every finished worker; true when any of them failed.
bool reap_finished_workers(WorkerList& list);

} // namespace orvix::mcp::host
