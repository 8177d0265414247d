/*
 * Checks move_aside_damaged_database, which looks at a SQLite file before use. When the file is
 * damaged, the function renames it with a .damaged- suffix and returns a note saying so. Each case
 * builds one state of the file in a fresh temporary folder, runs the function, and compares
 * whether a note came back and which names remain. names_in masks the time stamp in moved names.
 * Missing, empty and sound files stay where they are; junk, damaged pages and a damaged file with
 * a journal are moved.
 */
#include "desktop/src/platform/damaged_database.hpp"
#include "tests/support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A small sound database of a few pages, as a cookie store leaves it.
void write_database(fs::path const& path)
{
    sqlite3* connection = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
    // 500 rows, each holding the hex of 40 random bytes (80 characters), so the table fills
    // several pages past the first.
    ASSERT_EQ(sqlite3_exec(connection,
                  "CREATE TABLE cookies (name TEXT, value TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)"
                  " INSERT INTO cookies SELECT 'name' || i, hex(randomblob(40)) FROM n;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(connection);
}

// Overwrites bytes of the file from offset on.
void overwrite(fs::path const& path, std::streamoff offset, std::string const& bytes)
{
    // Opening for both input and output keeps the file's length and its other bytes, whereas an
    // output-only stream would truncate the file first.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(fs::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        // The time stamp of a moved file varies.
        if (auto const at = name.find(".damaged-"); at != std::string::npos) {
            // Everything from 25 characters past the start of ".damaged-" onward is kept, so the
            // 16 characters after the marker collapse to a single T and every run compares equal.
            name = name.substr(0, at) + ".damaged-T" + name.substr(at + 25);
        }
        names.push_back(std::move(name));
    }
    std::ranges::sort(names);
    return names;
}

TEST(DamagedDatabase, OnlyAFileThatSqliteFindsDamagedIsMovedAside)
{
    struct Case {
        char const* name;
        std::function<void(fs::path const&)> make;
        bool moved;
        std::vector<std::string> files;
    };
    std::vector<Case> const cases {
        { "missing", [](fs::path const&) {}, false, {} },
        { "empty, as SQLite starts one", [](fs::path const& path) { std::ofstream { path }; }, false,
            { "cookies.sqlite" } },
        { "sound", write_database, false, { "cookies.sqlite" } },
        { "not a database", [](fs::path const& path) { std::ofstream(path) << std::string(4096, 'x'); }, true,
            { "cookies.sqlite.damaged-T" } },
        { "a sound header over damaged pages",
            [](fs::path const& path) {
                write_database(path);
                // The first 4096 bytes, which hold the header, stay intact while the next 8192
                // bytes become 0xff, so the header looks sound but the pages after it do not.
                overwrite(path, 4096, std::string(8192, '\xff'));
            },
            true, { "cookies.sqlite.damaged-T" } },
        { "damaged, with the journal of an unfinished change",
            [](fs::path const& path) {
                std::ofstream(path) << std::string(4096, 'x');
                std::ofstream(path.string() + "-journal") << "journal";
            },
            // Nothing is left to be played into the new file.
            true, { "cookies.sqlite.damaged-T" } },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // A new folder for each case keeps one case's files out of the next case's listing.
        orvix::testing::TemporaryFolder const folder;
        auto const path = folder.path() / "cookies.sqlite";
        test.make(path);
        // The returned optional holds a note only when the file was moved; its text names the
        // original path.
        auto const note = orvix::platform::move_aside_damaged_database(path.string());
        EXPECT_EQ(note.has_value(), test.moved);
        if (note) {
            EXPECT_TRUE(note->starts_with("the cookie file " + path.string() + " was damaged; it was moved to "))
                << *note;
        }
        EXPECT_EQ(names_in(folder.path()), test.files);
    }
}

} // namespace
