#include "core/src/system/os_error.hpp"

#include <array>
#include <cstring>

namespace orvix::system {

std::string os_error_text(int error_number)
{
    // The GNU strerror_r is thread-safe and may return a static string instead of filling the buffer.
    std::array<char, 256> buffer {};
    char const* description = strerror_r(error_number, buffer.data(), buffer.size());
    return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

} // namespace orvix::system
