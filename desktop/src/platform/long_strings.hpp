#pragma once

// The long strings of one page-bridge message, carried outside its JSON text in one
// memory file instead of inside it, so that neither process copies them
// into the message and out again: the sender writes them one after another
// into a new file, seals it against every change and attaches it to the
// message with their byte lengths; the receiver checks the file is sealed
// and exactly that long before it maps it, since the sender may be a
// compromised web process. What the strings hold is the receiver's to check.
//
// Threads: a writer is used by one thread at a time; a mapping is immutable
// and read from any thread, and its views stay valid while it lives.

#include "core/src/system/unique_fd.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::platform {

// A sealed file of strings, as it travels.
struct SealedStrings {
    system::UniqueFd file;
    std::vector<std::uint64_t> lengths;
};

enum class LongStringsError {
    // The system would not make, write or seal the file.
    System,
    // A string is not valid Unicode (it has a lone surrogate), or a value
    // given as a string is none.
    Malformed,
};

class LongStringsWriter {
public:
    static std::expected<LongStringsWriter, LongStringsError> create();

    // Appends one string's bytes.
    std::expected<void, LongStringsError> append(std::string_view bytes);
    // Appends a piece of a string given as UTF-16 code units, as UTF-8. A
    // piece may not end inside a surrogate pair: a high surrogate at its end
    // is lone. end_string() ends the string that the pieces make.
    std::expected<void, LongStringsError> append_utf16(std::span<std::uint16_t const> units);
    void end_string();

    std::size_t count() const { return m_lengths.size(); }

    // Seals the file against writes, growth and shrinking and gives it.
    std::expected<SealedStrings, LongStringsError> seal() &&;

private:
    explicit LongStringsWriter(system::UniqueFd file)
        : m_file(std::move(file))
    {
    }

    system::UniqueFd m_file;
    std::vector<std::uint64_t> m_lengths;
    // The length of the string that pieces are being appended to.
    std::uint64_t m_open_length = 0;
};

class LongStrings {
public:
    // The strings of a received message: none when it gives no lengths, and
    // then no file may come with it; else exactly one file, which is mapped
    // read-only after checking that it is a sealed memory file exactly as
    // long as the lengths add up to. The error says what was wrong, for the log.
    static std::expected<std::shared_ptr<LongStrings const>, std::string> receive(
        std::vector<system::UniqueFd> files, std::span<std::uint64_t const> lengths);

    LongStrings(LongStrings const&) = delete;
    LongStrings& operator=(LongStrings const&) = delete;
    LongStrings(LongStrings&&) = delete;
    LongStrings& operator=(LongStrings&&) = delete;
    ~LongStrings();

    std::size_t size() const { return m_strings.size(); }
    std::string_view operator[](std::size_t index) const { return m_strings.at(index); }

private:
    LongStrings(void* mapping, std::size_t mapped, std::vector<std::string_view> strings)
        : m_mapping(mapping)
        , m_mapped(mapped)
        , m_strings(std::move(strings))
    {
    }

    void* m_mapping;
    std::size_t m_mapped;
    std::vector<std::string_view> m_strings;
};

} // namespace orvix::platform
