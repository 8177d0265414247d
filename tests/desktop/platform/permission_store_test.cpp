/*
 * Checks how PermissionStore keeps one notification answer per origin in a JSON file at the given
 * path, read back by any store opened later on that path. The tests cover four cases: answers that
 * outlive the store that wrote them, two stores on one file whose writes keep each other's
 * origins, damaged files or entries read as no answer, and a failed write that returns false while
 * the answer still holds for that store.
 */
#include "desktop/src/platform/permission_store.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using orvix::platform::PermissionAnswer;
using orvix::platform::PermissionStore;

// The temporary stream closes, and its text is flushed, at the end of the statement, so a store
// built on the next line reads the whole text.
void write(std::filesystem::path const& path, std::string const& text) { std::ofstream(path) << text; }

TEST(PermissionStore, AnswersLastAcrossRunsByOrigin)
{
    orvix::testing::TemporaryFolder folder;
    // The data folder does not exist yet, so the passing remember_notifications calls below show
    // the store creates it.
    auto const path = (folder.path() / "data" / "permissions.json").string();
    {
        PermissionStore store(path);
        EXPECT_EQ(store.notifications("https://app.orvix.example"), std::nullopt);
        ASSERT_TRUE(store.remember_notifications("https://app.orvix.example", PermissionAnswer::Allow));
        ASSERT_TRUE(store.remember_notifications("http://127.0.0.1:47801", PermissionAnswer::Block));
    }
    PermissionStore const again(path);
    EXPECT_EQ(again.notifications("https://app.orvix.example"), PermissionAnswer::Allow);
    EXPECT_EQ(again.notifications("http://127.0.0.1:47801"), PermissionAnswer::Block);
    EXPECT_EQ(
        again.notification_origins(PermissionAnswer::Allow), std::vector<std::string> { "https://app.orvix.example" });
    // A write leaves no sibling file named after the path plus ".tmp" behind.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(PermissionStore, ShellsSharingTheFileKeepEachOthersAnswers)
{
    // Two shells (of different channels) started with the same file answer
    // for different origins; then one changes its mind about the other's.
    orvix::testing::TemporaryFolder folder;
    auto const path = (folder.path() / "permissions.json").string();
    // Both stores read the file before either writes, so each starts with no answers.
    PermissionStore production(path);
    PermissionStore staging(path);
    ASSERT_TRUE(production.remember_notifications("https://app.orvix.example", PermissionAnswer::Allow));
    // The file must still hold production's origin after this, although staging never loaded it.
    ASSERT_TRUE(staging.remember_notifications("https://staging.orvix.example", PermissionAnswer::Block));
    PermissionStore const next_run(path);
    EXPECT_EQ(next_run.notifications("https://app.orvix.example"), PermissionAnswer::Allow);
    EXPECT_EQ(next_run.notifications("https://staging.orvix.example"), PermissionAnswer::Block);

    // One store overrides an answer the other wrote; the fresh store on the next line sees the
    // newer answer.
    ASSERT_TRUE(production.remember_notifications("https://staging.orvix.example", PermissionAnswer::Allow));
    EXPECT_EQ(PermissionStore(path).notifications("https://staging.orvix.example"), PermissionAnswer::Allow);
    // Exactly two entries: the answers file and its lock file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2)
        << "the answers and their lock file, no temporary file";
}

TEST(PermissionStore, DamagedFilesAndEntriesCountAsNoAnswer)
{
    orvix::testing::TemporaryFolder folder;
    auto const path = folder.path() / "permissions.json";
    // In order: text that is not JSON, JSON that is not an object, and a notifications member that
    // is not an object.
    for (auto const* text : { "{not json", "[]", R"({"notifications": 3})" }) {
        write(path, text);
        EXPECT_TRUE(PermissionStore(path.string()).notification_origins(PermissionAnswer::Allow).empty()) << text;
    }
    // Only the string "allow" is a valid answer here; an unknown string and a number each read as
    // no answer, and the valid entry in the same file is still read.
    write(path,
        R"({"notifications": {"https://a.example": "allow", "https://b.example": "maybe", "https://c.example": 1}})");
    PermissionStore const store(path.string());
    EXPECT_EQ(store.notifications("https://a.example"), PermissionAnswer::Allow);
    EXPECT_EQ(store.notifications("https://b.example"), std::nullopt);
    EXPECT_EQ(store.notifications("https://c.example"), std::nullopt);
}

TEST(PermissionStore, AFailedWriteIsReportedAndTheAnswerHoldsForTheRun)
{
    orvix::testing::TemporaryFolder folder;
    // An empty regular file named "file" sits where the store's parent folder would have to go, so
    // the write cannot succeed.
    write(folder.path() / "file", "");
    // The data folder's place is taken by a file.
    PermissionStore store((folder.path() / "file" / "permissions.json").string());
    // The store keeps the answer for its own lifetime even though nothing reached the disk.
    EXPECT_FALSE(store.remember_notifications("https://app.orvix.example", PermissionAnswer::Block));
    EXPECT_EQ(store.notifications("https://app.orvix.example"), PermissionAnswer::Block);
}

} // namespace
