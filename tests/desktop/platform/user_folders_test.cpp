// The Documents and Download folders as a user-dirs.dirs file names them, by GLib's rules.

#include "desktop/src/platform/user_folders.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::platform::user_folder_in_user_dirs;
using orvix::platform::UserFolder;

// Each case pairs a file's text with the folder expected for a home of "/home/u", or none.
TEST(UserFolders, DocumentsLineOfUserDirs)
{
    struct Case {
        char const* text = nullptr;
        std::optional<std::string> expected;
    };
    // Leading blanks and blanks around "=" are accepted, a trailing slash is dropped, "$HOME"
    // alone gives the home, an absolute path is taken as it is, and blanks inside the path are
    // kept; a relative path, a value without quotes, an unclosed quote or another key gives none.
    std::vector<Case> const cases {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/u/Documents" },
        { "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
          "  XDG_DOCUMENTS_DIR =  \"$HOME/Dokumente/\"\n",
            "/home/u/Dokumente" },
        { "XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs" },
        { "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u" },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n", "/home/u/Mes documents" },
        // The last line counts; lines of another shape are passed over.
        { "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", "/home/u/b" },
        { "XDG_DOCUMENTS_DIR=\"relative/docs\"\n", std::nullopt },
        { "XDG_DOCUMENTS_DIR=$HOME/Documents\n", std::nullopt },
        { "XDG_DOCUMENTS_DIR=\"$HOME/Documents\n", std::nullopt },
        { "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& test : cases) {
        // The text is printed on failure so the failing case can be told apart.
        EXPECT_EQ(user_folder_in_user_dirs(test.text, "/home/u", UserFolder::Documents), test.expected) << test.text;
    }
}

TEST(UserFolders, DownloadLineOfUserDirs)
{
    auto const* const text = "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements/\"\n";
    // Non-ASCII bytes pass through unchanged and the trailing slash is removed.
    EXPECT_EQ(user_folder_in_user_dirs(text, "/home/u", UserFolder::Download), "/home/u/Téléchargements");
    EXPECT_EQ(
        user_folder_in_user_dirs("XDG_DOWNLOADS_DIR=\"$HOME/d\"\n", "/home/u", UserFolder::Download), std::nullopt);
}

} // namespace
