/*
 * Round-trips URLs through refused_navigation_url, which wraps an original into a "shell-refused:"
 * URL carrying a key, and refused_navigation_original. The latter gives the original back only for
 * the same key and the expected form. The originals include queries, fragments, other schemes, raw
 * bytes and an empty string.
 */
#include "core/src/navigation/refused_navigation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvix::navigation::refused_navigation_original;
using orvix::navigation::refused_navigation_url;

TEST(RefusedNavigation, OriginalComesBackOnlyWithTheKey)
{
    std::string const key = "0123456789abcdef0123456789abcdef";
    for (std::string const& original : std::vector<std::string> {
             "https://example.com/path?q=1&r=%41#frag",
             "mailto:someone@example.com",
             "data:text/html,<p>a b</p>",
             "https://example.com/%2F/\xC3\xA9",
             "",
         }) {
        SCOPED_TRACE(original);
        auto const refused = refused_navigation_url(key, original);
        std::string const prefix = "shell-refused:" + key + "/";
        ASSERT_TRUE(refused.starts_with(prefix));
        // Nothing of the original may read as part of the private URL's own structure.
        EXPECT_EQ(refused.find_first_of("#?/:<> ,", prefix.size()), std::string::npos);
        EXPECT_EQ(refused_navigation_original(refused, key), original);
        // A key that differs only in its last character, or an empty key, gives nothing back.
        EXPECT_EQ(refused_navigation_original(refused, "0123456789abcdef0123456789abcdee"), std::nullopt);
        EXPECT_EQ(refused_navigation_original(refused, ""), std::nullopt);
    }
    // A missing key, a wrong scheme, a missing slash after the key, or an empty string gives
    // nothing back.
    for (std::string const& forged :
        std::vector<std::string> { "shell-refused:/x", "shell:" + key + "/x", "shell-refused:" + key, "" }) {
        SCOPED_TRACE(forged);
        EXPECT_EQ(refused_navigation_original(forged, key), std::nullopt);
    }
}

} // namespace
