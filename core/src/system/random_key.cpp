/*
 * Draws 16 bytes with getrandom and writes each as two lower-case hex digits, giving a
 * 32-character key.
 */
#include "core/src/system/random_key.hpp"

#include "core/src/system/hex.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace orvix::system {

std::expected<std::string, std::string> random_key()
{
    std::array<std::uint8_t, 16> bytes {};
    // A failed or short draw is an error, reported with the text of errno.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return std::unexpected(std::string("cannot draw a random key: ") + std::strerror(errno));
    }
    std::string key;
    key.reserve(bytes.size() * 2);
    for (auto const byte : bytes) {
        append_hex_byte(key, byte, HexCase::Lower);
    }
    return key;
}

} // namespace orvix::system
