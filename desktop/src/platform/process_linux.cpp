/*
 * Answers process questions on Linux: the arguments from the kernel's cmdline file, environment
 * variables that must be valid UTF-8, and the user folders from GLib's XDG lookups.
 */
#include "core/src/system/utf8.hpp"
#include "desktop/src/platform/process.hpp"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <iterator>

namespace orvix::platform {

std::vector<std::string> process_arguments()
{
    // The kernel's copy: NUL-terminated arguments, exactly as the process got them.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    // An unreadable file leaves this empty, and no arguments are returned.
    std::string const all { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        auto const end = all.find('\0', start);
        // For "a\0b\0", "a" and then "b" are taken and the trailing NUL adds no empty argument; a
        // last argument without a NUL runs to the end.
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return arguments;
}

std::optional<std::string> environment_variable(char const* name)
{
    char const* value = std::getenv(name);
    if (value == nullptr || !system::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string user_state_directory() { return g_get_user_state_dir(); }

std::string user_data_directory() { return g_get_user_data_dir(); }

std::string user_cache_directory() { return g_get_user_cache_dir(); }

} // namespace orvix::platform
