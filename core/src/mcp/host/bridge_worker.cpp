#include "core/src/mcp/host/bridge_worker.hpp"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/socket.h>
#include <system_error>

namespace orvix::mcp::host {

std::expected<void, int> spawn_tracked_worker(WorkerList& list, std::shared_ptr<std::atomic<bool>> const& running,
    system::UniqueFd connection, ConnectionWork work)
{
    system::UniqueFd duplicate(::fcntl(connection.get(), F_DUPFD_CLOEXEC, 0));
    if (!duplicate.valid()) {
        return std::unexpected(errno);
    }
    // std::function needs a copyable callable, so the connection travels in a shared holder.
    auto owned_connection = std::make_shared<system::UniqueFd>(std::move(connection));
    try {
        TrackedThread thread([running, owned_connection, work = std::move(work)] {
            int const error = work(owned_connection->get());
            // The duplicate in the list keeps the socket open until the worker
            // is reaped; end the sending side now so the client sees the end
            // of the reply at once.
            ::shutdown(owned_connection->get(), SHUT_WR);
            owned_connection->reset();
            // An error after the bridge stopped (its sockets shut down by stop) is no failure.
            return error == 0 || !running->load(std::memory_order_acquire);
        });
        auto const guard = list.mutex.lock();
        list.workers.push_back(BridgeWorker { std::move(duplicate), std::move(thread) });
    } catch (std::system_error const& error) {
        return std::unexpected(error.code().value() != 0 ? error.code().value() : EAGAIN);
    }
    return {};
}

void cancel_workers(WorkerList& list)
{
    // A poisoned list is used all the same: shutting sockets down is always safe.
    auto const guard = list.mutex.lock();
    for (auto const& worker : list.workers) {
        if (worker.socket.valid()) {
            ::shutdown(worker.socket.get(), SHUT_RDWR);
        }
    }
}

bool worker_join_failed(BridgeWorker& worker)
{
    bool const failed = worker.handle.join_failed();
    worker.socket.reset();
    return failed;
}

bool reap_finished_workers(WorkerList& list)
{
    bool any_failed = false;
    while (true) {
        std::optional<BridgeWorker> finished;
        {
            auto const guard = list.mutex.lock();
            auto& workers = list.workers;
            for (std::size_t i = 0; i < workers.size(); ++i) {
                if (workers[i].handle.finished()) {
                    // Move the last worker into the finished one's place.
                    finished = std::move(workers[i]);
                    if (i + 1 != workers.size()) {
                        workers[i] = std::move(workers.back());
                    }
                    workers.pop_back();
                    break;
                }
            }
        }
        if (!finished) {
            return any_failed;
        }
        any_failed = worker_join_failed(*finished) || any_failed;
    }
}

} // namespace orvix::mcp::host
