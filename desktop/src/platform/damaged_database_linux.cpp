#include "desktop/src/platform/damaged_database.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>

namespace orvix::platform {
namespace {

enum class Soundness {
    Sound,
    Damaged,
    // Busy, locked or unreadable: left to the component that opens it.
    Unknown,
};

struct ConnectionCloser {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

bool is_damage(int code)
{
    int const primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// SQLite's own quick check: it reads every page once but does not match
// indexes against their tables, which a cookie file of a few hundred
// kilobytes passes in about a millisecond. The file is opened for writing,
// as its owner opens it, so that the journal of a change a crash cut short
// is rolled back first; the check itself writes nothing.
Soundness soundness_of(std::string const& path)
{
    sqlite3* opened = nullptr;
    int const open_code = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, ConnectionCloser> const connection(opened);
    if (open_code != SQLITE_OK) {
        return is_damage(open_code) ? Soundness::Damaged : Soundness::Unknown;
    }
    sqlite3_extended_result_codes(connection.get(), 1);
    std::string first_row;
    char* message = nullptr;
    int const code = sqlite3_exec(
        connection.get(), "PRAGMA quick_check(1)",
        [](void* data, int columns, char** values, char** /*names*/) {
            if (columns > 0 && values[0] != nullptr) {
                *static_cast<std::string*>(data) = values[0];
            }
            return 0;
        },
        &first_row, &message);
    sqlite3_free(message);
    if (code != SQLITE_OK) {
        return is_damage(code) ? Soundness::Damaged : Soundness::Unknown;
    }
    return first_row == "ok" ? Soundness::Sound : Soundness::Damaged;
}

bool exists(std::string const& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

std::optional<std::string> move_aside_damaged_database(std::string const& path)
{
    if (!exists(path) || soundness_of(path) != Soundness::Damaged) {
        return std::nullopt;
    }
    std::array<char, 32> stamp {};
    std::time_t const now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::strftime(stamp.data(), stamp.size(), "%Y%m%dT%H%M%SZ", &utc);
    auto const aside = path + ".damaged-" + stamp.data();
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        return "the cookie file " + path + " is damaged and could not be moved aside (" + std::strerror(errno)
            + "); sign-ins will not be kept";
    }
    return "the cookie file " + path + " was damaged; it was moved to " + aside + " and a new one was started";
}

} // namespace orvix::platform
