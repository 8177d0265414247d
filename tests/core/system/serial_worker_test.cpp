// The serial worker: jobs run one at a time, in the order they were posted,
// off the posting thread, and the destructor runs what is still queued.

#include "core/src/system/serial_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SerialWorker, RunsJobsInOrderOffTheCallerAndFinishesThemAtTheEnd)
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> off_caller { true };
    auto const caller = std::this_thread::get_id();
    {
        orvix::system::SerialWorker worker("test-worker");
        for (int i = 0; i < 200; ++i) {
            worker.post([&, i] {
                if (std::this_thread::get_id() == caller) {
                    off_caller = false;
                }
                std::scoped_lock const lock(mutex);
                order.push_back(i);
            });
        }
    }
    ASSERT_EQ(order.size(), 200U);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(off_caller);
}

} // namespace
