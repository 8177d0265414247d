/*
 * Checks that orvix::user_agent builds a browser-style string from a version and an OS name. The
 * first parentheses hold a platform token chosen by the OS name, and the closing shell token
 * carries the version and the chosen OS. Only the exact lower-case names "macos" and "windows"
 * select their own tokens. Every other name, including capitalised spellings of those two, yields
 * the Linux token and "(linux)".
 */
#include "core/src/user_agent/user_agent.hpp"

#include <gtest/gtest.h>

namespace {

TEST(UserAgent, PlatformTokenAndShellToken)
{
    struct Case {
        char const* version;
        char const* os;
        char const* expected;
    };
    for (auto const& test :
        std::initializer_list<Case> {
            { "0.1.0", "macos",
                "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                "OrvixDesktop/0.1.0 (macos)" },
            { "0.1.0", "windows",
                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                "OrvixDesktop/0.1.0 (windows)" },
            { "0.1.0", "linux",
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvixDesktop/0.1.0 (linux)" },
            // Anything else, other case included, counts as Linux.
            { "0.1.0", "freebsd",
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvixDesktop/0.1.0 (linux)" },
            { "0.1.0", "Windows",
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvixDesktop/0.1.0 (linux)" },
            { "0.1.0", "MacOS",
                "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) OrvixDesktop/0.1.0 (linux)" },
            // The version is inserted unchanged, even when empty.
            { "", "windows",
                "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                "OrvixDesktop/ (windows)" },
        }) {
        // The trace names both inputs, since the long expected strings alone do not show which
        // case failed.
        SCOPED_TRACE(std::string(test.version) + " / " + test.os);
        EXPECT_EQ(orvix::user_agent(test.version, test.os), test.expected);
    }
}

} // namespace
