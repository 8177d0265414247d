#pragma once

// The files of the checkout and of the build tree that tests and benchmarks
// use, found from the running executable. The build gives each as a path
// relative to the folder of the executable (cmake/OrvixBuildPaths.cmake),
// never as an absolute one, so that a clone in another folder compiles to the
// same objects. Safe on any thread.

#include <filesystem>
#include <string_view>

namespace orvix::test_support {

// The absolute path that `relative`, as the build gave it, names from the
// folder of this process's executable.
std::filesystem::path from_executable(std::string_view relative);

} // namespace orvix::test_support
