// The JSON texts that pages send, and their decoding by key: whatever the
// bytes, decoding never crashes; what the text decoder accepts is exactly
// what nlohmann's own parser makes of the same text, so the faster decoder
// changes nothing that callers see; and decoding the arguments of a call
// either gives each key the value the page sent, of the declared type, or
// rejects the call with the argument error's text.

#include "desktop/src/platform/json_text.hpp"
#include "desktop/src/platform/page_arguments.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using orvix::platform::ArgumentRule;
using orvix::platform::ArgumentType;
using orvix::platform::Presence;

// The widest rule set of the page commands: a string, an optional port, an
// optional string, an integer status and any JSON value.
constexpr std::array kRules {
    ArgumentRule { "id", ArgumentType::String },
    ArgumentRule { "port", ArgumentType::Port, Presence::Optional },
    ArgumentRule { "writeMode", ArgumentType::String, Presence::Optional },
    ArgumentRule { "httpStatus", ArgumentType::Port },
    ArgumentRule { "body", ArgumentType::Json },
};

void check_arguments(nlohmann::json const& args)
{
    auto decoded = orvix::platform::decode_arguments("fuzz_command", args, kRules);
    if (!decoded) {
        if (!decoded.error().starts_with("invalid args `")) {
            std::abort();
        }
        return;
    }
    // Only an object of arguments can have keys.
    if (!args.is_object() || decoded->string(0) != args.at("id").get<std::string>()
        || decoded->port(3) != args.at("httpStatus").get<std::uint64_t>() || decoded->json(4) != args.at("body")) {
        std::abort();
    }
    auto const port = decoded->optional_port(1);
    auto const sent = args.find("port");
    if (port.has_value() != (sent != args.end() && !sent->is_null()) || (port && *port != sent->get<std::uint64_t>())) {
        std::abort();
    }
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the fuzzer's input is bytes.
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const decoded = orvix::platform::parse_json_text(text);
    if (!decoded) {
        return 0;
    }
    auto const reference = nlohmann::json::parse(text, nullptr, false);
    if (reference.is_discarded() || reference != *decoded) {
        std::abort();
    }
    check_arguments(*decoded);
    return 0;
}
