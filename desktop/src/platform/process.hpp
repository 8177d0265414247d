#pragma once

// What the operating system tells a process about itself. Safe on any thread.

#include <optional>
#include <string>
#include <vector>

namespace orvix::platform {

// Every argument of the process, the program path first.
std::vector<std::string> process_arguments();

// The value of an environment variable; nullopt when unset or not valid UTF-8.
std::optional<std::string> environment_variable(char const* name);

// The folder for this user's application state files, such as ~/.local/state.
std::string user_state_directory();

// The folder for this user's application data, such as ~/.local/share.
std::string user_data_directory();

// The folder for this user's caches, such as ~/.cache.
std::string user_cache_directory();

} // namespace orvix::platform
