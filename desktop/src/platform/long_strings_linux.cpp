/*
 * A writer fills a sealable memory file with strings back to back and keeps each string's byte
 * length, either one per append or summed over UTF-16 pieces until end_string. Sealing fixes the
 * file's bytes and size. The receiver checks the seals, the file type and that the lengths add up
 * to the file's size, then maps the file read-only and slices it into views. LongStrings owns the
 * mapping and unmaps it when destroyed, so its views are valid only while the shared object lives.
 */
#include "core/src/system/utf16_to_utf8.hpp"
#include "desktop/src/platform/long_strings.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvix::platform {
namespace {

// These are the seals the receiver requires; the writer also adds F_SEAL_SEAL, which stops any
// further seals, but the receiver does not ask for it.
constexpr unsigned kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;

// Loops because write may take fewer bytes than asked; EINTR retries, while any other error or a
// zero-byte write is a failure.
bool write_all(int file, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::write(file, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::expected<LongStringsWriter, LongStringsError> LongStringsWriter::create()
{
    // MFD_ALLOW_SEALING is needed for F_ADD_SEALS in seal to succeed; MFD_CLOEXEC keeps the
    // descriptor out of executed programs.
    system::UniqueFd file(::memfd_create("orvix-long-strings", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.valid()) {
        return std::unexpected(LongStringsError::System);
    }
    return LongStringsWriter(std::move(file));
}

std::expected<void, LongStringsError> LongStringsWriter::append(std::string_view bytes)
{
    if (!write_all(m_file.get(), bytes)) {
        return std::unexpected(LongStringsError::System);
    }
    m_lengths.push_back(bytes.size());
    return {};
}

std::expected<void, LongStringsError> LongStringsWriter::append_utf16(std::span<std::uint16_t const> units)
{
    // Converted a part at a time into a buffer that stays in the cache,
    // and written from there: the file's pages are filled by the kernel
    // without a fault for each one.
    constexpr std::size_t kPartUnits = 65536;
    // The buffer is sized for the longest UTF-8 that one part can produce, and it is reused for
    // every part.
    std::vector<char> buffer(system::max_utf8_length(std::min(units.size(), kPartUnits)));
    while (!units.empty()) {
        auto const part = units.first(system::utf16_piece_length(units, kPartUnits));
        auto const written = system::utf16_to_utf8(part, buffer.data());
        if (!written) {
            return std::unexpected(LongStringsError::Malformed);
        }
        if (!write_all(m_file.get(), { buffer.data(), *written })) {
            return std::unexpected(LongStringsError::System);
        }
        // Parts only add to the open length; m_lengths gets nothing until end_string.
        m_open_length += *written;
        units = units.subspan(part.size());
    }
    return {};
}

// Records the summed length and resets it to zero for the next string; with no pieces appended,
// this records an empty string.
void LongStringsWriter::end_string() { m_lengths.push_back(std::exchange(m_open_length, 0)); }

std::expected<SealedStrings, LongStringsError> LongStringsWriter::seal() &&
{
    if (::fcntl(m_file.get(), F_ADD_SEALS, kSeals | F_SEAL_SEAL) != 0) {
        return std::unexpected(LongStringsError::System);
    }
    return SealedStrings { std::move(m_file), std::move(m_lengths) };
}

std::expected<std::shared_ptr<LongStrings const>, std::string> LongStrings::receive(
    std::vector<system::UniqueFd> files, std::span<std::uint64_t const> lengths)
{
    // No lengths means no strings: the result is a null pointer, not an error, so callers must
    // check for null.
    if (lengths.empty()) {
        if (!files.empty()) {
            return std::unexpected("files came with no strings");
        }
        return nullptr;
    }
    if (files.size() != 1) {
        return std::unexpected("the strings did not come in exactly one file");
    }
    auto const& file = files.front();
    // The seals first: once they hold, the size checked below is the size
    // for good, and no one can change the bytes after they are checked.
    auto const seals = ::fcntl(file.get(), F_GET_SEALS);
    // Only the three kSeals bits are required; other seals may also be set.
    if (seals < 0 || (static_cast<unsigned>(seals) & kSeals) != kSeals) {
        return std::unexpected("the strings' file is not sealed");
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::unexpected("the strings' file is not a memory file");
    }
    std::uint64_t total = 0;
    for (auto const length : lengths) {
        // Checked before each addition: with total 10, any length above max minus 10 is refused
        // instead of wrapping.
        if (length > std::numeric_limits<std::uint64_t>::max() - total) {
            return std::unexpected("the strings' lengths overflow");
        }
        total += length;
    }
    // The second test matters where size_t is narrower than 64 bits, since mmap takes a size_t.
    if (static_cast<std::uint64_t>(status.st_size) != total || total > std::numeric_limits<std::size_t>::max()) {
        return std::unexpected("the strings' file is not as long as their lengths");
    }
    void* mapping = nullptr;
    // mmap refuses a zero length, so a set of empty strings keeps a null mapping, and the
    // destructor then skips munmap.
    if (total > 0) {
        mapping = ::mmap(nullptr, total, PROT_READ, MAP_SHARED, file.get(), 0);
        if (mapping == MAP_FAILED) {
            return std::unexpected("the strings' file cannot be mapped");
        }
    }
    std::vector<std::string_view> strings;
    strings.reserve(lengths.size());
    auto const* next = static_cast<char const*>(mapping);
    for (auto const length : lengths) {
        // An empty string gets a literal's address rather than next, which is null when nothing
        // was mapped; lengths {3, 0, 2} give views at offsets 0, 3 and 3 of five mapped bytes.
        strings.emplace_back(length == 0 ? "" : next, length);
        next += length;
    }
    // The private constructor rules out make_shared; the object now owns the mapping.
    return std::shared_ptr<LongStrings const>(new LongStrings(mapping, total, std::move(strings)));
}

LongStrings::~LongStrings()
{
    // m_mapped is the same total that was passed to mmap, as munmap requires.
    if (m_mapping != nullptr) {
        ::munmap(m_mapping, m_mapped);
    }
}

} // namespace orvix::platform
