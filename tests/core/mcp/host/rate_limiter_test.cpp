#include "core/src/mcp/host/rate_limiter.hpp"

#include <gtest/gtest.h>

namespace {

using orvix::mcp::host::RateLimiter;
using namespace std::chrono_literals;

TEST(RateLimiter, SixtyPerSlidingTenSeconds)
{
    RateLimiter limiter;
    RateLimiter::Clock::time_point const start {};
    for (int i = 0; i < 60; ++i) {
        EXPECT_TRUE(limiter.allow_at(start + i * 100ms)) << i;
    }
    // Refused calls are not recorded, however many there are.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(limiter.allow_at(start + 9999ms));
    }
    // Ten seconds after the first call, its slot is free again, and only that one.
    EXPECT_TRUE(limiter.allow_at(start + 10s));
    EXPECT_FALSE(limiter.allow_at(start + 10s));
    EXPECT_TRUE(limiter.allow_at(start + 10s + 100ms));
}

TEST(RateLimiter, AnInstantEarlierThanTheOldestCountsAsNoTime)
{
    RateLimiter limiter(2, 10s);
    RateLimiter::Clock::time_point const start = RateLimiter::Clock::time_point {} + 1h;
    EXPECT_TRUE(limiter.allow_at(start));
    EXPECT_TRUE(limiter.allow_at(start - 30s));
    EXPECT_FALSE(limiter.allow_at(start - 20s));
    EXPECT_TRUE(limiter.allow_at(start + 10s)) << "the first call is a window old";
}

} // namespace
