#include "core/src/backup/backup.hpp"
#include "core/src/system/unique_fd.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvix::backup::BackupEntry;
using orvix::backup::kMaxBackupBytes;
using orvix::backup::list_backups;
using orvix::backup::read_backup;
using orvix::backup::validate_name;
using orvix::backup::write_backup;

void put_file(fs::path const& path, std::string const& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string file_text(fs::path const& path)
{
    std::ifstream const file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Sets a file's modification time without following links.
void set_mtime(fs::path const& path, time_t seconds, long nanoseconds = 0)
{
    std::array<timespec, 2> const times { { { seconds, nanoseconds }, { seconds, nanoseconds } } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every name in the folder, temporary files included, sorted.
std::vector<std::string> files_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

std::vector<std::string> names_of(std::vector<BackupEntry> const& entries)
{
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto const& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

class BackupStore : public ::testing::Test {
protected:
    orvix::testing::TemporaryFolder m_root;
    fs::path m_folder = m_root.path() / "Documents" / "Orvix Backups";
};

TEST(BackupNames, Rules)
{
    std::string const stem_108(108, 'a');
    struct Case {
        std::string name;
        bool valid;
    };
    std::vector<Case> const cases {
        { "notes.orvixbackup", true },
        { "2024-05-01_full.kurelosbackup", true },
        { "a.b.orvixbackup", true },
        { "a.orvixbackup", true },
        { "Notes.orvixbackup", true },
        { stem_108 + ".orvixbackup", true }, // 120 characters
        { stem_108 + "a.orvixbackup", false }, // 121 characters
        { "", false },
        { ".orvixbackup", false },
        { ".notes.orvixbackup", false },
        { "a..orvixbackup", false },
        { "a..b.orvixbackup", false },
        { "notes.ORVIXBACKUP", false },
        { "notes.OrvixBackup", false },
        { "notes.orvixbackup.tmp", false },
        { ".notes.orvixbackup.tmp", false },
        { "notes.txt", false },
        { "orvixbackup", false },
        { "notes.orvixbackup.", false },
        { "my notes.orvixbackup", false },
        { "a/b.orvixbackup", false },
        { "a\\b.orvixbackup", false },
        { "c:notes.orvixbackup", false },
        { "caf\xc3\xa9.orvixbackup", false },
        { std::string("a\0b.orvixbackup", 15), false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE("name: " + test.name + " (" + std::to_string(test.name.size()) + " bytes)");
        auto const result = validate_name(test.name);
        EXPECT_EQ(result.has_value(), test.valid);
        if (result) {
            EXPECT_EQ(*result, test.name);
        } else {
            EXPECT_EQ(result.error(), "invalid backup file name");
        }
    }
    EXPECT_EQ((stem_108 + ".orvixbackup").size(), 120U);
}

TEST_F(BackupStore, WriteReadAndReplace)
{
    auto const first = write_backup(m_folder, "notes.orvixbackup", "first text");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->name, "notes.orvixbackup");
    EXPECT_EQ(first->size, 10U);
    EXPECT_GT(first->modified_ms, 1'600'000'000'000U);

    set_mtime(m_folder / "notes.orvixbackup", 1'000'000'000);
    auto const second = write_backup(m_folder, "notes.orvixbackup", "the second, longer text \xe2\x9c\x93");
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->size, 27U);
    EXPECT_GT(second->modified_ms, 1'000'000'000'000U) << "the reply carries the new file's time";

    EXPECT_EQ(read_backup(m_folder, "notes.orvixbackup"), "the second, longer text \xe2\x9c\x93");
    EXPECT_EQ(file_text(m_folder / "notes.orvixbackup"), "the second, longer text \xe2\x9c\x93")
        << "the file holds exactly the text";
    EXPECT_EQ(files_in(m_folder), std::vector<std::string> { "notes.orvixbackup" }) << "no temporary file is left";
    EXPECT_EQ(names_of(*list_backups(m_folder)), std::vector<std::string> { "notes.orvixbackup" });

    auto const empty = write_backup(m_folder, "empty.kurelosbackup", "");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size, 0U);
    EXPECT_EQ(read_backup(m_folder, "empty.kurelosbackup"), "");
}

TEST_F(BackupStore, InvalidNamesTouchNothing)
{
    EXPECT_EQ(write_backup(m_folder, "../escape.orvixbackup", "x").error(), "invalid backup file name");
    EXPECT_EQ(read_backup(m_folder, ".notes.orvixbackup.tmp").error(), "invalid backup file name");
    EXPECT_FALSE(fs::exists(m_folder));
}

TEST_F(BackupStore, SizeLimitIsInclusive)
{
    std::string text(kMaxBackupBytes + 1, 'x');
    EXPECT_EQ(write_backup(m_folder, "big.orvixbackup", text).error(), "backup is too large");
    EXPECT_FALSE(fs::exists(m_folder)) << "a refused write creates no folder";

    text.pop_back();
    auto const entry = write_backup(m_folder, "big.orvixbackup", text);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(entry->size, kMaxBackupBytes);
    auto const read = read_backup(m_folder, "big.orvixbackup");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->size(), kMaxBackupBytes);

    // A file one byte over the limit is refused on its reported size alone.
    fs::resize_file(m_folder / "big.orvixbackup", kMaxBackupBytes + 1);
    EXPECT_EQ(read_backup(m_folder, "big.orvixbackup").error(), "backup is too large");
}

TEST_F(BackupStore, ListingShowsOnlyRegularFilesWithValidNames)
{
    EXPECT_EQ(list_backups(m_folder).value(), std::vector<BackupEntry> {});
    EXPECT_FALSE(fs::exists(m_folder)) << "listing creates nothing";

    ASSERT_TRUE(write_backup(m_folder, "old.kurelosbackup", "o").has_value());
    ASSERT_TRUE(write_backup(m_folder, "new.orvixbackup", "n").has_value());
    ASSERT_TRUE(write_backup(m_folder, "a.orvixbackup", "a").has_value());
    ASSERT_TRUE(write_backup(m_folder, "B.orvixbackup", "b").has_value());
    ASSERT_TRUE(write_backup(m_folder, "Ba.orvixbackup", "b").has_value());
    set_mtime(m_folder / "old.kurelosbackup", 1'000);
    set_mtime(m_folder / "new.orvixbackup", 3'000);
    for (auto const* tied : { "a.orvixbackup", "B.orvixbackup", "Ba.orvixbackup" }) {
        set_mtime(m_folder / tied, 2'000, 5'000'000);
    }

    fs::create_directory(m_folder / "dir.orvixbackup");
    fs::create_symlink(m_folder / "new.orvixbackup", m_folder / "link.orvixbackup");
    fs::create_symlink(m_folder / "missing", m_folder / "dangling.orvixbackup");
    put_file(m_folder / "readme.txt", "x");
    put_file(m_folder / ".notes.orvixbackup.tmp", "partial");
    put_file(m_folder / "caf\xc3\xa9.orvixbackup", "x");
    put_file(m_folder / "bad\xff.orvixbackup", "x");
    fs::create_directory(m_folder / "sub");
    put_file(m_folder / "sub" / "nested.orvixbackup", "x");

    auto const entries = list_backups(m_folder);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(names_of(*entries),
        (std::vector<std::string> {
            "new.orvixbackup", "B.orvixbackup", "Ba.orvixbackup", "a.orvixbackup", "old.kurelosbackup" }));
    EXPECT_EQ(entries->at(0), (BackupEntry { "new.orvixbackup", 1, 3'000'000 }));
    EXPECT_EQ(entries->at(1).modified_ms, 2'000'005U);

    EXPECT_EQ(read_backup(m_folder, "dir.orvixbackup").error(), "backup not found");
    EXPECT_EQ(read_backup(m_folder, "link.orvixbackup").error(), "backup not found");
    EXPECT_EQ(read_backup(m_folder, "dangling.orvixbackup").error(), "backup not found");
    EXPECT_EQ(read_backup(m_folder, "absent.orvixbackup").error(), "backup not found");
}

TEST_F(BackupStore, ReadRefusesInvalidUtf8)
{
    fs::create_directories(m_folder);
    struct Case {
        char const* label;
        std::string bytes;
    };
    for (auto const& test : std::vector<Case> {
             { "stray continuation byte", "text \x80" },
             { "truncated sequence at the end", "text \xe2\x9c" },
             { "overlong slash", "\xc0\xaf" },
             { "surrogate", "\xed\xa0\x80" },
             { "above U+10FFFF", "\xf4\x90\x80\x80" },
             { "invalid byte after a long ASCII run", std::string(100, 'a') + "\xff" },
         }) {
        SCOPED_TRACE(test.label);
        put_file(m_folder / "bad.orvixbackup", test.bytes);
        EXPECT_EQ(
            read_backup(m_folder, "bad.orvixbackup").error(), "cannot read backup: stream did not contain valid UTF-8");
    }
    put_file(m_folder / "good.orvixbackup", std::string(70, 'a') + "\xf0\x9f\x98\x80 \xd9\x8a");
    EXPECT_TRUE(read_backup(m_folder, "good.orvixbackup").has_value());

    // Large files are read and checked in pieces: sequences that straddle a
    // piece boundary are whole, and a sequence cut short at one is not.
    for (std::size_t const boundary : { std::size_t { 256 } << 10U, std::size_t { 512 } << 10U }) {
        for (std::size_t offset = 1; offset < 4; ++offset) {
            SCOPED_TRACE("sequence starting " + std::to_string(offset) + " bytes before " + std::to_string(boundary));
            std::string const prefix(boundary - offset, 'a');
            std::string const text = prefix + "\xf0\x9f\x98\x80" + std::string(1000, 'b');
            put_file(m_folder / "large.orvixbackup", text);
            EXPECT_EQ(read_backup(m_folder, "large.orvixbackup"), text);
            put_file(m_folder / "large.orvixbackup", prefix + std::string("\xf0\x9f\x98").substr(0, offset) + "bb");
            EXPECT_EQ(read_backup(m_folder, "large.orvixbackup").error(),
                "cannot read backup: stream did not contain valid UTF-8");
        }
    }
}

// Failures that happen even to root, who passes every permission check.
TEST_F(BackupStore, FileSystemFailuresGiveThePrefixAndTheSystemText)
{
    // A file standing where the folder should be.
    fs::create_directories(m_folder.parent_path());
    put_file(m_folder, "not a folder");
    EXPECT_EQ(
        write_backup(m_folder, "n.orvixbackup", "x").error(), "cannot create backup folder: File exists (os error 17)");
    EXPECT_EQ(list_backups(m_folder).error(), "cannot list backups: Not a directory (os error 20)");
    EXPECT_EQ(read_backup(m_folder, "n.orvixbackup").error(), "backup not found");
    EXPECT_EQ(write_backup(m_folder / "deeper", "n.orvixbackup", "x").error(),
        "cannot create backup folder: Not a directory (os error 20)");
    EXPECT_EQ(file_text(m_folder), "not a folder");
    fs::remove(m_folder);

    // A directory at the final name: the rename fails and the temporary file goes.
    fs::create_directories(m_folder / "taken.orvixbackup");
    EXPECT_EQ(
        write_backup(m_folder, "taken.orvixbackup", "x").error(), "cannot finish backup: Is a directory (os error 21)");
    EXPECT_EQ(files_in(m_folder), std::vector<std::string> { "taken.orvixbackup" });

    EXPECT_EQ(
        orvix::backup::entry_for(m_folder / "absent", "absent").error(), "No such file or directory (os error 2)");
}

TEST_F(BackupStore, NothingPlantedInTheFolderIsWrittenThrough)
{
    // Links and files left where a write's temporary file could be are left
    // alone: each write makes a temporary file of its own.
    fs::create_directories(m_folder);
    auto const victim = m_root.path() / "victim.txt";
    put_file(victim, "precious");
    fs::create_symlink(victim, m_folder / ".notes.orvixbackup.tmp");
    put_file(m_folder / ".notes.orvixbackup.0123456789ab.tmp", "left over");

    ASSERT_TRUE(write_backup(m_folder, "notes.orvixbackup", "overwrite").has_value());
    EXPECT_EQ(file_text(victim), "precious");
    EXPECT_EQ(file_text(m_folder / "notes.orvixbackup"), "overwrite");
    EXPECT_EQ(files_in(m_folder),
        (std::vector<std::string> {
            ".notes.orvixbackup.0123456789ab.tmp", ".notes.orvixbackup.tmp", "notes.orvixbackup" }));
}

TEST_F(BackupStore, AFifoSwappedInDuringAReadNeverBlocksIt)
{
    fs::create_directories(m_folder);
    auto const name = m_folder / "notes.orvixbackup";
    auto const regular = m_folder / "regular.swap";
    auto const fifo = m_folder / "fifo.swap";
    // Every FIFO swapped in is a link to this one, so that a read blocked on
    // any of them can be released.
    auto const the_fifo = m_root.path() / "the.fifo";
    ASSERT_EQ(::mkfifo(the_fifo.c_str(), 0600), 0);
    put_file(name, "text");

    // One thread keeps swapping a regular file and the FIFO in under the
    // backup's name, so that some reads find the file at the check and the
    // FIFO at the open.
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop) {
            put_file(regular, "text");
            fs::rename(regular, name);
            fs::create_hard_link(the_fifo, fifo);
            fs::rename(fifo, name);
        }
    });
    auto reads = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20'000 && !stop; ++i) {
            auto const text = read_backup(m_folder, "notes.orvixbackup");
            if (!(text == std::expected<std::string, std::string>("text")
                    || text == std::expected<std::string, std::string>(std::unexpected("backup not found")))) {
                ADD_FAILURE() << (text ? "read \"" + *text + '"' : text.error());
                return false;
            }
        }
        return true;
    });
    bool const finished = reads.wait_for(20s) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!finished) {
        // Release the read blocked on the FIFO: a writer that opens it lets the open return.
        orvix::system::UniqueFd const writer(::open(the_fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "a read blocked on a FIFO";
    }
    EXPECT_TRUE(reads.get()) << "every read gives the text or \"backup not found\"";
}

TEST_F(BackupStore, EntryTimes)
{
    fs::create_directories(m_folder);
    put_file(m_folder / "t.orvixbackup", "abc");
    set_mtime(m_folder / "t.orvixbackup", 1'700'000'000, 123'999'999);
    EXPECT_EQ(orvix::backup::entry_for(m_folder / "t.orvixbackup", "t.orvixbackup").value(),
        (BackupEntry { "t.orvixbackup", 3, 1'700'000'000'123 }));
    set_mtime(m_folder / "t.orvixbackup", -5);
    EXPECT_EQ(orvix::backup::entry_for(m_folder / "t.orvixbackup", "t.orvixbackup")->modified_ms, 0U)
        << "times before the epoch count as 0";
}

} // namespace
