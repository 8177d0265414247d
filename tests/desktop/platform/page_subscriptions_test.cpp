// The subscriptions of a window's documents: events reach the current
// document's callbacks only, and a document back from the back-forward cache
// finds its own again, within the bound.

#include "desktop/src/platform/page_subscriptions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using orvix::platform::PageSubscriptions;

TEST(PageSubscriptions, EventsReachTheCurrentDocumentsCallbacksOnly)
{
    PageSubscriptions subscriptions;
    EXPECT_EQ(subscriptions.event_message("tick", 1), "") << "no document yet";
    subscriptions.announce(1);
    auto const first = subscriptions.listen(1, "tick", 40);
    auto const second = subscriptions.listen(1, "tick", 41);
    subscriptions.listen(1, "other", 42);
    EXPECT_NE(first, second);
    EXPECT_EQ(subscriptions.listened_events(), (std::set<std::string> { "other", "tick" }));
    EXPECT_EQ(subscriptions.event_message("tick", { { "n", 1 } }),
        R"([[40,{"event":"tick","id":)" + std::to_string(first) + R"(,"payload":{"n":1}}],[41,{"event":"tick","id":)"
            + std::to_string(second) + R"(,"payload":{"n":1}}]])");

    subscriptions.unlisten(1, "tick", first);
    subscriptions.unlisten(1, "other", 999);
    subscriptions.unlisten(1, "other", subscriptions.listen(1, "other", 43));
    EXPECT_EQ(subscriptions.listened_events(), (std::set<std::string> { "other", "tick" }));
    EXPECT_EQ(subscriptions.event_message("tick", nullptr).find("[40,"), std::string::npos);

    // A later document hears nothing of its predecessor's subscriptions, and
    // a call that names an older document does not subscribe the current one.
    subscriptions.announce(2);
    EXPECT_TRUE(subscriptions.listened_events().empty());
    EXPECT_EQ(subscriptions.event_message("tick", nullptr), "");
    subscriptions.listen(1, "late", 44);
    EXPECT_TRUE(subscriptions.listened_events().empty());
}

TEST(PageSubscriptions, ADocumentBackFromTheCacheFindsItsOwnWithinTheBound)
{
    PageSubscriptions subscriptions;
    for (std::uint64_t document = 1; document <= PageSubscriptions::kRememberedDocuments + 1; ++document) {
        subscriptions.announce(document);
        subscriptions.listen(document, "event-" + std::to_string(document), document);
    }
    // The newest documents keep theirs; the oldest beyond the bound lost them.
    subscriptions.announce(2);
    EXPECT_EQ(subscriptions.listened_events(), (std::set<std::string> { "event-2" }));
    subscriptions.announce(1);
    EXPECT_TRUE(subscriptions.listened_events().empty());
    EXPECT_EQ(subscriptions.current(), 1U);
}

} // namespace
