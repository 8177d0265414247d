#pragma once

// The current user's home, Documents and Download folders, found afresh on every call
// from the environment, the user database and the XDG user-dirs file, so
// that a change made while the shell runs counts. (GLib keeps its first
// answer for the life of the process, and reloading it is not thread-safe.)
// Safe on any thread: nothing here changes the environment.

#include <optional>
#include <string>
#include <string_view>

namespace orvix::platform {

// The folders of the XDG user-dirs file that the shell uses: backups go to
// Documents, the save dialog of downloads starts in Download.
enum class UserFolder {
    Documents,
    Download,
};

// $HOME when it is an absolute path, else the user database's home folder.
std::optional<std::string> home_folder();

// The folder that $XDG_CONFIG_HOME/user-dirs.dirs (by default
// ~/.config/user-dirs.dirs) names; nothing when it names none.
std::optional<std::string> user_folder(UserFolder folder);

// The folder that the text of a user-dirs.dirs file names, with home for
// "$HOME", read by the rules GLib uses: the line XDG_DOCUMENTS_DIR="$HOME/..."
// or XDG_DOCUMENTS_DIR="/..." (XDG_DOWNLOAD_DIR for Download), blanks around
// the "=", one trailing slash dropped; the last such line counts. Pure.
std::optional<std::string> user_folder_in_user_dirs(std::string_view text, std::string_view home, UserFolder folder);

} // namespace orvix::platform
