#pragma once

// The release channel a shell target belongs to. Pure values and functions,
// safe on any thread.

#include <string_view>

namespace orvix::navigation {

enum class Channel {
    Production,
    Staging,
    Dev,
};

// "production", "staging" or "dev", as the shell configuration and the page API carry it.
std::string_view lower_case_name(Channel channel);

// The value's name as written in the code, for test and debug output.
std::string_view debug_name(Channel channel);

} // namespace orvix::navigation
