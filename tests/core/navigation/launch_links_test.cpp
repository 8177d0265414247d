/*
 * Checks that launch_links skips the first argument as the program path and keeps only arguments
 * that parse as links of the app's scheme. It returns them with normalised hrefs, and gives no
 * links for an empty command line.
 */
#include "core/src/navigation/launch_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The first argument is skipped even though it is a valid link. The scheme matches in any case and
// comes back lower case, and the space becomes "%20". Flags, other schemes, unparseable text and a
// flag whose value is a link are all dropped.
TEST(LaunchLinks, ArgumentsThatParseAsLinksOfTheSchemeAfterTheProgramPath)
{
    std::vector<std::string> const arguments { "orvix://app/program-path", "--staging", "ORVIX://app/x", "orvix:app",
        "https://app.orvix.example/app", "orvix://app/a b", "not a url", "--dev-url=orvix://app/y", "orvix://app/z" };
    std::vector<std::string> hrefs;
    for (auto const& link : orvix::navigation::launch_links(arguments)) {
        hrefs.push_back(link.href());
    }
    EXPECT_EQ(hrefs, (std::vector<std::string> { "orvix://app/x", "orvix:app", "orvix://app/a%20b", "orvix://app/z" }));
    EXPECT_TRUE(orvix::navigation::launch_links({}).empty());
}

} // namespace
