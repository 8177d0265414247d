#pragma once

// The backup store: text files that the web app names and supplies, kept in
// one folder. Every operation takes the folder as a path, keeps no state
// between calls and reports failures as the page-facing error strings.
// Called by the command dispatcher one call at a time; the functions are
// reentrant, so other threads may call them too (tests and benchmarks do).

#include "core/src/backup/backup_entry.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvix::backup {

// The largest text written and the largest file read, inclusive.
inline constexpr std::uint64_t kMaxBackupBytes = 134'217'728;
inline constexpr std::size_t kMaxNameLength = 120;

// Gives the name back unchanged when it is a valid backup name, else "invalid backup file name".
std::expected<std::string, std::string> validate_name(std::string_view name);

// Writes contents as the backup name in folder, replacing an existing one in
// one step and durably: the new name and bytes survive a power cut once this
// returns, and a crash at any moment leaves the old text or the new one.
std::expected<BackupEntry, std::string> write_backup(
    std::filesystem::path const& folder, std::string_view name, std::string_view contents);

// Gives the text of the backup name in folder.
std::expected<std::string, std::string> read_backup(std::filesystem::path const& folder, std::string_view name);

// Gives every backup in folder, newest first, ties in byte order of their
// names. A folder that does not exist holds no backups and is not created.
std::expected<std::vector<BackupEntry>, std::string> list_backups(std::filesystem::path const& folder);

// The entry of the file at path (following symbolic links), carrying name;
// the error is the operating system's text.
std::expected<BackupEntry, std::string> entry_for(std::filesystem::path const& path, std::string_view name);

} // namespace orvix::backup
