#include "core/src/backup/backup.hpp"

#include "core/src/system/os_error.hpp"
#include "core/src/system/replace_file.hpp"
#include "core/src/system/unique_fd.hpp"
#include "core/src/system/utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace orvix::backup {
namespace {

using system::os_error_text;
using system::UniqueFd;

constexpr std::string_view kInvalidName = "invalid backup file name";
constexpr std::string_view kTooLarge = "backup is too large";
constexpr std::string_view kNotFound = "backup not found";
constexpr std::string_view kCannotCreateFolder = "cannot create backup folder: ";
constexpr std::string_view kCannotWrite = "cannot write backup: ";
constexpr std::string_view kCannotFinish = "cannot finish backup: ";
constexpr std::string_view kCannotRead = "cannot read backup: ";
constexpr std::string_view kCannotList = "cannot list backups: ";
constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Reads go in pieces that fit the processor's second-level cache.
constexpr std::size_t kReadPiece = std::size_t { 256 } << 10U;

constexpr std::array<std::string_view, 2> kExtensions { "orvixbackup", "kurelosbackup" };

std::unexpected<std::string> error(std::string_view prefix, int error_number)
{
    return std::unexpected(std::string(prefix) + os_error_text(error_number));
}

std::unexpected<std::string> error(std::string_view text) { return std::unexpected(std::string(text)); }

bool is_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

bool is_valid_name(std::string_view name)
{
    // Not empty, only [A-Za-z0-9._-], at most 120 characters, no leading dot, no "..".
    if (name.empty() || name.size() > kMaxNameLength || !std::ranges::all_of(name, is_name_character)
        || name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    // One of the two extensions after the last dot, with something before that dot.
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return std::ranges::find(kExtensions, name.substr(dot + 1)) != kExtensions.end();
}

// Whole milliseconds since the epoch, truncated; 0 before the epoch.
std::uint64_t modified_ms(struct stat const& status)
{
    auto const& time = status.st_mtim;
    if (time.tv_sec < 0) {
        return 0;
    }
    return (static_cast<std::uint64_t>(time.tv_sec) * 1000) + (static_cast<std::uint64_t>(time.tv_nsec) / 1'000'000);
}

BackupEntry entry_from(struct stat const& status, std::string_view name)
{
    return BackupEntry { std::string(name), static_cast<std::uint64_t>(status.st_size), modified_ms(status) };
}

// Creates the folder and its missing parents. A folder that exists, or a link
// to one, is fine; anything else standing in the way is an error.
int create_folders(std::filesystem::path const& folder)
{
    if (::mkdir(folder.c_str(), 0777) == 0) {
        return 0;
    }
    int const mkdir_error = errno;
    if (mkdir_error == ENOENT) {
        auto const parent = folder.parent_path();
        if (parent.empty() || parent == folder) {
            return mkdir_error;
        }
        if (int const parent_error = create_folders(parent); parent_error != 0) {
            return parent_error;
        }
        if (::mkdir(folder.c_str(), 0777) == 0) {
            return 0;
        }
    }
    int const final_error = errno;
    struct stat status {};
    if (final_error == EEXIST && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return 0;
    }
    return final_error;
}

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

} // namespace

std::expected<std::string, std::string> validate_name(std::string_view name)
{
    if (!is_valid_name(name)) {
        return error(kInvalidName);
    }
    return std::string(name);
}

std::expected<BackupEntry, std::string> write_backup(
    std::filesystem::path const& folder, std::string_view name, std::string_view contents)
{
    // Checks that touch nothing on disk.
    if (!is_valid_name(name)) {
        return error(kInvalidName);
    }
    if (contents.size() > kMaxBackupBytes) {
        return error(kTooLarge);
    }

    // The folder and its parents.
    if (int const folder_error = create_folders(folder); folder_error != 0) {
        return error(kCannotCreateFolder, folder_error);
    }
    UniqueFd const directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid()) {
        return error(kCannotWrite, errno);
    }

    // The file replaced durably in one step, through a temporary file of
    //    this write's own, never through a link planted in the folder.
    if (auto const replaced = system::replace_file(directory.get(), name, contents); !replaced) {
        return error(replaced.error().stage == system::ReplaceStage::Write ? kCannotWrite : kCannotFinish,
            replaced.error().error_number);
    }

    // The entry of the file under its final name.
    return entry_for(folder / std::string(name), name);
}

std::expected<std::string, std::string> read_backup(std::filesystem::path const& folder, std::string_view name)
{
    // The name.
    if (!is_valid_name(name)) {
        return error(kInvalidName);
    }

    // A regular file (not through a link) within the size limit.
    auto const path = folder / std::string(name);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return error(kNotFound);
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxBackupBytes) {
        return error(kTooLarge);
    }

    // Read it whole into one buffer of its size. The entry may be swapped
    // between the check above and the open: O_NOFOLLOW refuses a link,
    // O_NONBLOCK keeps a FIFO or a device from blocking the open, and the
    // second check on the open descriptor refuses anything but a regular file.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        return error(kCannotRead, errno);
    }
    if (::fstat(file.get(), &status) != 0) {
        return error(kCannotRead, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        return error(kNotFound);
    }
    if (static_cast<std::uint64_t>(status.st_size) > kMaxBackupBytes) {
        return error(kTooLarge);
    }

    // The text is checked piece by piece right after each read, while the
    // piece is still in the processor's cache; a second pass over a large
    // file would fetch it all from memory again.
    std::string text;
    int read_error = 0;
    bool invalid = false;
    // Backups are replaced by rename, never rewritten in place, so the open
    // file keeps the size it had; reading stops early only at an error or EOF.
    text.resize_and_overwrite(static_cast<std::size_t>(status.st_size), [&](char* buffer, std::size_t size) {
        std::size_t filled = 0;
        std::size_t checked = 0;
        while (filled < size && !invalid) {
            auto const count = ::read(file.get(), buffer + filled, std::min(size - filled, kReadPiece));
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                read_error = errno;
                break;
            }
            if (count == 0) {
                break;
            }
            filled += static_cast<std::size_t>(count);
            auto const prefix = system::check_utf8_prefix(std::string_view(buffer + checked, filled - checked));
            checked += prefix.valid_length;
            invalid = prefix.invalid;
        }
        // An incomplete sequence at the very end is invalid too.
        invalid = invalid || checked != filled;
        return filled;
    });
    if (read_error != 0) {
        return error(kCannotRead, read_error);
    }
    if (invalid) {
        return std::unexpected(std::string(kCannotRead) + std::string(kNotUtf8));
    }
    return text;
}

std::expected<std::vector<BackupEntry>, std::string> list_backups(std::filesystem::path const& folder)
{
    // A missing folder holds no backups.
    std::unique_ptr<DIR, DirectoryCloser> const directory(::opendir(folder.c_str()));
    if (!directory) {
        if (errno == ENOENT) {
            return std::vector<BackupEntry> {};
        }
        return error(kCannotList, errno);
    }

    // Regular files with valid names; anything unreadable is skipped.
    std::vector<BackupEntry> entries;
    int const directory_fd = ::dirfd(directory.get());
    while (dirent const* entry = ::readdir(directory.get())) {
        std::string_view const name = entry->d_name;
        if (!is_valid_name(name)) {
            continue;
        }
        struct stat status {};
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems do not report types in the listing.
            if (::fstatat(directory_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
                continue;
            }
        } else if (entry->d_type != DT_REG
            || ::fstatat(directory_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        entries.push_back(entry_from(status, name));
    }

    // Newest first; equal times in byte order of the names. Names in one
    //    folder are unique, so this order is total and any sort is stable.
    std::ranges::sort(entries, [](BackupEntry const& a, BackupEntry const& b) {
        if (a.modified_ms != b.modified_ms) {
            return a.modified_ms > b.modified_ms;
        }
        return a.name < b.name;
    });
    return entries;
}

std::expected<BackupEntry, std::string> entry_for(std::filesystem::path const& path, std::string_view name)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    return entry_from(status, name);
}

} // namespace orvix::backup
