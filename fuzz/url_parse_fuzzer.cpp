// Parsing never crashes, and a parsed URL's href parses again to the same
// href (the serializer's output is a fixed point of the parser), also once
// the hash and search setters have removed its fragment and query, which is
// where a space at the end of an opaque path would be lost. The input is also
// tried against a fixed base, which reaches the relative states.

#include "core/src/url/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check_href_parses_to_itself(orvix::url::Url const& url)
{
    auto const href = url.href();
    auto const again = orvix::url::Url::parse(href);
    if (!again || again->href() != href) {
        std::abort();
    }
    // The origin and the getters must be computable for every parsed URL.
    static_cast<void>(url.origin().serialize());
    static_cast<void>(url.host_and_port());
}

void check_round_trip(orvix::url::Url const& url)
{
    check_href_parses_to_itself(url);
    auto stripped = url;
    stripped.set_hash("");
    stripped.set_search("");
    check_href_parses_to_itself(stripped);
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes.
    std::string_view const input(reinterpret_cast<char const*>(data), size);

    if (auto const url = orvix::url::Url::parse(input)) {
        check_round_trip(*url);
    }

    static auto const base = orvix::url::Url::parse("https://user:pass@app.example:8443/a/b/c?q#f");
    if (auto const url = orvix::url::Url::parse(input, &*base)) {
        check_round_trip(*url);
    }
    return 0;
}
