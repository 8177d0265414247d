#pragma once

// Durable replacement of a file in one step, for every file the shell
// writes: the new contents go into a temporary file of a name that no other
// write uses, are flushed to the device, and take the file's name in one
// rename, after which the folder is flushed too. A crash at any moment
// leaves the old contents or the new ones, and two writers of one file (two
// shells, or two threads) never write into the same temporary file.
// Reentrant; safe on any thread.

#include <expected>
#include <filesystem>
#include <string_view>

namespace orvix::system {

// Where a replacement failed, for the caller's own error texts.
enum class ReplaceStage {
    // Making, writing or flushing the temporary file.
    Write,
    // Renaming it over the file, or flushing the folder.
    Finish,
};

struct ReplaceError {
    ReplaceStage stage;
    int error_number;
};

// Replaces the file name in the folder open as directory with contents. The
// temporary file (".name.<random>.tmp") is made anew, never through a
// symbolic link, and goes again when the replacement fails.
std::expected<void, ReplaceError> replace_file(int directory, std::string_view name, std::string_view contents);

// The same for a path, whose folder is opened for the purpose.
std::expected<void, ReplaceError> replace_file(std::filesystem::path const& path, std::string_view contents);

} // namespace orvix::system
