/*
 * Checks how command_line_request picks a request. The first argument is the program name and is
 * never read as an option. Only the exact "--help" and "--version" count, and the first one seen
 * decides, even where it could stand as the value of --dev-url. Anything else means Run.
 */
#include "desktop/src/lib/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvix::desktop::CommandLineRequest;

TEST(CommandLine, HelpAndVersionWhereverTheyStandTheFirstCounting)
{
    struct Case {
        std::vector<std::string> arguments;
        CommandLineRequest request;
    };
    for (auto const& test : std::vector<Case> {
             { { "orvix" }, CommandLineRequest::Run },
             { { "--help" }, CommandLineRequest::Run },
             { { "orvix", "--staging", "--help" }, CommandLineRequest::Help },
             { { "orvix", "--dev-url", "http://localhost:1/", "--version" }, CommandLineRequest::Version },
             { { "orvix", "--dev-url", "--version", "--help" }, CommandLineRequest::Version },
             { { "orvix", "-h", "--HELP", "--help=1", "-version", "orvix://app/--help" }, CommandLineRequest::Run },
         }) {
        EXPECT_EQ(orvix::desktop::command_line_request(test.arguments), test.request) << test.arguments.back();
    }
    EXPECT_TRUE(orvix::desktop::help_text().find("orvix://app/") != std::string::npos);
}

} // namespace
