/*
 * Finds the home folder and the XDG Documents and Download folders on each call, from the
 * environment, the password database and user-dirs.dirs. user_folder locates the config folder,
 * reads the whole file and hands its text to user_folder_in_user_dirs. That function splits the
 * text into lines and lets folder_line parse each one, keeping the last match. Nothing is cached,
 * so every call reads the file again.
 */
#include "desktop/src/platform/user_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace orvix::platform {
namespace {

std::string_view skip_blanks(std::string_view text)
{
    auto const start = text.find_first_not_of(" \t");
    // Text that is all blanks gives an empty view.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view key_of(UserFolder folder)
{
    switch (folder) {
    case UserFolder::Documents:
        return "XDG_DOCUMENTS_DIR";
    case UserFolder::Download:
        return "XDG_DOWNLOAD_DIR";
    }
    return {};
}

// The folder one line names, when it is the line of key.
std::optional<std::string> folder_line(std::string_view line, std::string_view home, std::string_view key)
{
    line = skip_blanks(line);
    // The key must start the line; a longer name such as XDG_DOCUMENTS_DIRX passes here but fails
    // the "=" check below.
    if (!line.starts_with(key)) {
        return std::nullopt;
    }
    line = skip_blanks(line.substr(key.size()));
    if (!line.starts_with('=')) {
        return std::nullopt;
    }
    line = skip_blanks(line.substr(1));
    if (!line.starts_with('"')) {
        return std::nullopt;
    }
    line.remove_prefix(1);
    bool relative = false;
    // Only a leading "$HOME" is expanded; any other variable or a relative path rejects the line.
    if (line.starts_with("$HOME")) {
        relative = true;
        line.remove_prefix(5);
    } else if (!line.starts_with('/')) {
        return std::nullopt;
    }
    // The last quote closes the value, so anything after it is dropped.
    auto const close = line.rfind('"');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    auto path = line.substr(0, close);
    // "/data/" becomes "/data", but "/" alone stays.
    if (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    if (!relative) {
        return std::string(path);
    }
    // "$HOME", "$HOME/Documents": the rest joined to the home folder.
    while (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    std::string joined(home);
    if (!path.empty()) {
        if (!joined.ends_with('/')) {
            joined += '/';
        }
        joined += path;
    }
    return joined;
}

} // namespace

std::optional<std::string> user_folder_in_user_dirs(std::string_view text, std::string_view home, UserFolder folder)
{
    auto const key = key_of(folder);
    std::optional<std::string> found;
    // A last line without a newline is still read.
    while (!text.empty()) {
        auto const end = text.find('\n');
        // A later matching line overwrites an earlier one.
        if (auto named = folder_line(text.substr(0, end), home, key)) {
            found = std::move(named);
        }
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return found;
}

std::optional<std::string> home_folder()
{
    if (char const* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home);
    }
    auto size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit, and 16384 bytes is used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry {};
    passwd* result = nullptr;
    // A missing entry, or one whose home is not absolute, gives nothing.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr
        || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
        return std::nullopt;
    }
    return std::string(entry.pw_dir);
}

std::optional<std::string> user_folder(UserFolder folder)
{
    auto const home = home_folder();
    std::string config;
    // An empty XDG_CONFIG_HOME counts as unset.
    if (char const* set = std::getenv("XDG_CONFIG_HOME"); set != nullptr && set[0] != '\0') {
        config = set;
    } else if (home) {
        config = *home + "/.config";
    } else {
        return std::nullopt;
    }
    std::ifstream file(config + "/user-dirs.dirs", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string const text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    return user_folder_in_user_dirs(text, home.value_or(""), folder);
}

} // namespace orvix::platform
