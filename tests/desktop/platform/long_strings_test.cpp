// The long strings beside a page-bridge message: what a writer seals
// arrives whole, and a file that a compromised web process could still
// change, or that is not what the lengths say, is refused before it is
// mapped.

#include "desktop/src/platform/long_strings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using orvix::platform::LongStrings;
using orvix::platform::LongStringsError;
using orvix::platform::LongStringsWriter;
using orvix::system::UniqueFd;

// Moves the single descriptor into the vector that LongStrings::receive takes.
std::vector<UniqueFd> one(UniqueFd file)
{
    std::vector<UniqueFd> files;
    files.push_back(std::move(file));
    return files;
}

// A memory file holding bytes, with the given seals.
UniqueFd memory_file(std::string_view bytes, unsigned seals)
{
    // MFD_ALLOW_SEALING is needed for F_ADD_SEALS to succeed later. A seals value of 0 leaves the
    // file open to every change.
    UniqueFd file(::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(::write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (seals != 0) {
        EXPECT_EQ(::fcntl(file.get(), F_ADD_SEALS, seals), 0);
    }
    return file;
}

TEST(LongStrings, WhatIsSealedArrivesWholeAndCanNoLongerChange)
{
    auto writer = LongStringsWriter::create();
    ASSERT_TRUE(writer.has_value());
    // The explicit length 3 keeps the embedded zero byte; a plain char pointer would stop at it.
    ASSERT_TRUE(writer->append(std::string("a\0b", 3)).has_value());
    // A string in two pieces.
    std::vector<std::uint16_t> const units { 'x', 0xE9, 0xD83D, 0xDE00 };
    // Calls to append_utf16 add to one open string until end_string. Here 'x' and 0xE9 come first
    // and the surrogate pair comes second, giving 1 + 2 + 4 = 7 UTF-8 bytes.
    ASSERT_TRUE(writer->append_utf16(std::span(units).first(2)).has_value());
    ASSERT_TRUE(writer->append_utf16(std::span(units).subspan(2)).has_value());
    writer->end_string();
    // append makes a whole string on its own, so this empty one becomes the third string, with
    // length 0.
    ASSERT_TRUE(writer->append("").has_value());
    // seal consumes the writer, which is why it is called on an rvalue. It yields the file and the
    // byte length of each string.
    auto sealed = std::move(*writer).seal();
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->lengths, (std::vector<std::uint64_t> { 3, 7, 0 }));

    // Neither a write nor a writable mapping gets through the seals.
    EXPECT_EQ(::write(sealed->file.get(), "z", 1), -1);
    EXPECT_EQ(::mmap(nullptr, 1, PROT_WRITE, MAP_SHARED, sealed->file.get(), 0), MAP_FAILED);
    EXPECT_NE(::ftruncate(sealed->file.get(), 1), 0);

    // receive takes ownership of the descriptors and checks them against the lengths before it
    // maps anything.
    auto const strings = LongStrings::receive(one(std::move(sealed->file)), sealed->lengths);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    ASSERT_EQ((*strings)->size(), 3U);
    EXPECT_EQ((**strings)[0], std::string_view("a\0b", 3));
    EXPECT_EQ((**strings)[1], "x\u00e9\U0001F600");
    EXPECT_EQ((**strings)[2], "");
}

TEST(LongStrings, ALoneSurrogateIsNotWritten)
{
    auto writer = LongStringsWriter::create();
    ASSERT_TRUE(writer.has_value());
    std::vector<std::uint16_t> const units { 'x', 0xDE00, 'y' };
    // 0xDE00 is a low surrogate with no high surrogate before it, so the text is refused as
    // Malformed.
    EXPECT_EQ(writer->append_utf16(units), std::unexpected(LongStringsError::Malformed));
}

TEST(LongStrings, FilesThatCouldChangeOrDoNotFitAreRefused)
{
    // All three seals. Each case below either drops one of them or breaks another rule.
    constexpr unsigned kAll = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
    std::vector<std::uint64_t> const four { 4 };
    struct Case {
        char const* what;
        std::function<std::vector<UniqueFd>()> files;
        std::vector<std::uint64_t> lengths;
    };
    std::vector<Case> const cases {
        { "unsealed", [] { return one(memory_file("abcd", 0)); }, four },
        { "open to writes", [] { return one(memory_file("abcd", F_SEAL_GROW | F_SEAL_SHRINK)); }, four },
        { "open to growth", [] { return one(memory_file("abcd", F_SEAL_WRITE | F_SEAL_SHRINK)); }, four },
        { "open to shrinking", [] { return one(memory_file("abcd", F_SEAL_WRITE | F_SEAL_GROW)); }, four },
        { "longer than the lengths", [] { return one(memory_file("abcde", kAll)); }, four },
        { "shorter than the lengths", [] { return one(memory_file("abc", kAll)); }, four },
        { "lengths that overflow", [] { return one(memory_file("abcd", kAll)); },
            { std::numeric_limits<std::uint64_t>::max(), 5 } },
        { "a file on disk",
            [] {
                std::string path = "/tmp/orvix-long-strings-XXXXXX";
                // The file is unlinked at once so that nothing is left behind in /tmp; it remains
                // a disk file that carries no seals.
                UniqueFd file(::mkstemp(path.data()));
                ::unlink(path.c_str());
                EXPECT_EQ(::write(file.get(), "abcd", 4), 4);
                return one(std::move(file));
            },
            four },
        { "a pipe",
            [] {
                std::array<int, 2> ends { -1, -1 };
                EXPECT_EQ(::pipe(ends.data()), 0);
                ::close(ends[1]);
                // The read end of a pipe whose write end is closed, which is not a memory file at
                // all.
                return one(UniqueFd(ends[0]));
            },
            four },
        { "no file", [] { return std::vector<UniqueFd> {}; }, four },
        { "two files",
            [] {
                // Two sealed files whose sizes match the lengths are still refused; all the
                // strings must come in one file.
                auto files = one(memory_file("ab", kAll));
                files.push_back(memory_file("cd", kAll));
                return files;
            },
            { 2, 2 } },
        { "a file without strings", [] { return one(memory_file("", kAll)); }, {} },
    };
    for (auto const& test : cases) {
        auto const received = LongStrings::receive(test.files(), test.lengths);
        EXPECT_FALSE(received.has_value()) << test.what;
    }
    // The sound forms: a sealed file of the right length, and nothing at all.
    EXPECT_TRUE(LongStrings::receive(one(memory_file("abcd", kAll)), four).has_value());
    // No files and no lengths succeed, and the result holds a null pointer rather than an empty
    // set.
    auto const none = LongStrings::receive({}, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, nullptr);
}

} // namespace
