// The backup name rule over any bytes: a name is accepted exactly when it
// keeps every rule, written here a second time, plainly, so that the two can
// disagree; an accepted name is given back unchanged and can never leave the
// folder or hide as a temporary file.

#include "core/src/backup/backup.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool keeps_every_rule(std::string_view name)
{
    if (name.empty() || name.size() > 120 || name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (char const c : name) {
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool const digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.' && c != '_') {
            return false;
        }
    }
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    auto const extension = name.substr(dot + 1);
    return extension == "orvixbackup" || extension == "kurelosbackup";
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes.
    std::string_view const name(reinterpret_cast<char const*>(data), size);
    auto const validated = orvix::backup::validate_name(name);
    if (validated.has_value() != keeps_every_rule(name)) {
        std::abort();
    }
    if (validated && (*validated != name || name.find('/') != std::string_view::npos || name.starts_with('.'))) {
        std::abort();
    }
    if (!validated && validated.error() != "invalid backup file name") {
        std::abort();
    }
    return 0;
}
