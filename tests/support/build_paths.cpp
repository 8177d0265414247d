#include "tests/support/build_paths.hpp"

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace orvix::test_support {

namespace {

std::filesystem::path const& executable_folder()
{
    // Read once: the link names the executable even if the process later
    // changes its working folder.
    static std::filesystem::path const folder = [] {
        std::error_code error;
        auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            // Every path the tests use hangs on this one; without it nothing
            // they read or start would be the build's.
            std::cerr << "cannot find this executable: " << error.message() << '\n';
            std::abort();
        }
        return executable.parent_path();
    }();
    return folder;
}

} // namespace

std::filesystem::path from_executable(std::string_view relative)
{
    return (executable_folder() / relative).lexically_normal();
}

} // namespace orvix::test_support
