// The tickets by which a window lets downloads through.

#include "desktop/src/platform/download_tickets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using orvix::platform::DownloadTickets;
using namespace std::chrono_literals;

// Issuing drops the fragment, each issue adds a ticket even for a URL already held, and each
// redeem spends one ticket. A ticket is refused from exactly kLifetime after its issue.
TEST(DownloadTickets, EachServesOneDownloadOfItsURLForAFewSeconds)
{
    DownloadTickets tickets;
    DownloadTickets::Clock::time_point const start {};
    tickets.issue("https://app.example/file.txt#part", start);
    tickets.issue("data:text/plain,one", start);
    // The same URL issued twice gives two tickets. One is redeemed after four seconds, and the
    // other is refused once kLifetime has passed.
    tickets.issue("data:text/plain,one", start);

    EXPECT_FALSE(tickets.redeem("https://app.example/other.txt", start)) << "another URL";
    EXPECT_TRUE(tickets.redeem("https://app.example/file.txt", start)) << "the fragment plays no part";
    EXPECT_FALSE(tickets.redeem("https://app.example/file.txt", start)) << "spent";
    EXPECT_TRUE(tickets.redeem("data:text/plain,one", start + 4s));
    EXPECT_FALSE(tickets.redeem("data:text/plain,one", start + DownloadTickets::kLifetime)) << "expired";
}

TEST(DownloadTickets, ALoopKeepsOnlyTheLatest)
{
    DownloadTickets tickets;
    DownloadTickets::Clock::time_point const start {};
    // kMaxTickets + 1 issues, one over the limit, push out the oldest ticket (number 0). Number 1
    // and the newest ticket remain.
    for (std::size_t i = 0; i <= DownloadTickets::kMaxTickets; ++i) {
        tickets.issue("blob:https://app.example/" + std::to_string(i), start);
    }
    EXPECT_FALSE(tickets.redeem("blob:https://app.example/0", start));
    EXPECT_TRUE(tickets.redeem("blob:https://app.example/1", start));
    EXPECT_TRUE(tickets.redeem("blob:https://app.example/" + std::to_string(DownloadTickets::kMaxTickets), start));
}

} // namespace
