// A writer killed at any moment leaves the backup holding the complete old
// text or the complete new one, never a mixture or a truncated file; its
// leftovers never show in a listing, and the next write succeeds.

#include "core/src/backup/backup.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using orvix::backup::list_backups;
using orvix::backup::read_backup;
using orvix::backup::write_backup;

std::string pattern_text(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) {
        text += unit;
    }
    return text;
}

TEST(BackupCrashSafety, KilledWritersLeaveTheOldOrTheNewText)
{
    orvix::testing::TemporaryFolder const root;
    auto const folder = root.path() / "Orvix Backups";
    std::string const name = "large.orvixbackup";
    std::array<std::string, 2> const texts { pattern_text("old text; ", 8U << 20U),
        pattern_text("the NEW text \xe2\x9c\x93; ", (8U << 20U) + 4096) };
    ASSERT_TRUE(write_backup(folder, name, texts[0]).has_value());

    // Kill moments are spread over the time one write takes here.
    auto const start = std::chrono::steady_clock::now();
    ASSERT_TRUE(write_backup(folder, name, texts[1]).has_value());
    auto const write_time
        = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    std::random_device seed_source;
    auto const seed = seed_source();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // A writer that finished before its kill does not count, and the window
    // shrinks, so that a loaded machine still gets its kills mid-write.
    auto window_us = write_time.count();

    // The soak run (make soak) asks for more kills than a test run.
    char const* const soak_kills = std::getenv("ORVIX_SOAK_KILLS");
    int const kills_wanted = soak_kills != nullptr ? std::max(std::atoi(soak_kills), 1) : 60;
    int const max_rounds = kills_wanted * 7;
    int killed = 0;
    int round = 0;
    for (; round < max_rounds && killed < kills_wanted; ++round) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto const result = write_backup(folder, name, texts[static_cast<std::size_t>(round % 2)]);
            ::_exit(result ? 0 : 1);
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<long>(0, window_us)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "a writer that was not killed must succeed";
            window_us = std::max<long>(window_us * 4 / 5, 100);
        }

        auto const text = read_backup(folder, name);
        ASSERT_TRUE(text.has_value()) << "round " << round << ": " << text.error();
        ASSERT_TRUE(*text == texts[0] || *text == texts[1]) << "round " << round << ": " << text->size() << " bytes";
        auto const listing = list_backups(folder);
        ASSERT_TRUE(listing.has_value());
        ASSERT_EQ(listing->size(), 1U);
        ASSERT_EQ(listing->front().name, name);
    }
    std::cout << "killed " << killed << " writers while they ran, in " << round << " rounds\n";
    EXPECT_GE(killed, kills_wanted * 5 / 6);

    auto const final_write = write_backup(folder, name, "after the crashes");
    ASSERT_TRUE(final_write.has_value()) << final_write.error();
    EXPECT_EQ(read_backup(folder, name), "after the crashes");
}

} // namespace
