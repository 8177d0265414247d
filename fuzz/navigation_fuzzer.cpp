// The navigation policy and the deep-link mapping over hostile URLs: neither
// crashes, a URL that is allowed into a window is an embedded page or lies on
// the target's own origin, and a mapped deep link lands on the target's
// origin at or below the target's path, without dot segments.

#include "core/src/navigation/shell_target.hpp"
#include "core/src/url/url.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using orvix::navigation::NavigationDecision;
using orvix::navigation::ShellTarget;

std::array<ShellTarget, 3> const& targets()
{
    static std::array<ShellTarget, 3> const all {
        ShellTarget {
            *orvix::url::Url::parse("https://app.orvix.example/app"), orvix::navigation::Channel::Production },
        ShellTarget { *orvix::url::Url::parse("http://127.0.0.1:5173/"), orvix::navigation::Channel::Dev },
        ShellTarget {
            *orvix::url::Url::parse("https://staging.orvix.example/app/"), orvix::navigation::Channel::Staging },
    };
    return all;
}

void check(ShellTarget const& target, orvix::url::Url const& candidate)
{
    if (target.decide(candidate) == NavigationDecision::Allow && !ShellTarget::is_bundled(candidate)
        && candidate.origin() != target.url.origin()) {
        std::abort();
    }
    auto const mapped = target.deep_link(candidate);
    if (!mapped) {
        return;
    }
    auto base = target.url.serialize_path();
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    auto const path = mapped->serialize_path();
    bool const below = path == base || (path.starts_with(base) && (base == "/" || path[base.size()] == '/'));
    bool const dot_segment = path.find("/./") != std::string::npos || path.find("/../") != std::string::npos
        || path.ends_with("/.") || path.ends_with("/..");
    if (mapped->origin() != target.url.origin() || !below || dot_segment
        || target.decide(*mapped) != NavigationDecision::Allow) {
        std::abort();
    }
}

} // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): libFuzzer hands out bytes.
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    auto const candidate = orvix::url::Url::parse(input);
    if (!candidate) {
        return 0;
    }
    for (auto const& target : targets()) {
        check(target, *candidate);
    }
    return 0;
}
