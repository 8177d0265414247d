/*
 * Builds and reads back the private refused-navigation URLs: the builder writes scheme, key and
 * the original with every non-alphanumeric byte percent-escaped, and the reader checks scheme and
 * key before decoding.
 */
#include "core/src/navigation/refused_navigation.hpp"

#include "core/src/system/hex.hpp"
#include "core/src/system/secret_compare.hpp"
#include "core/src/url/percent_encoding.hpp"

namespace orvix::navigation {

std::string refused_navigation_url(std::string_view key, std::string_view original)
{
    std::string url(kRefusedScheme);
    url += ':';
    url += key;
    url += '/';
    // Everything but letters and digits is escaped, so that the original
    // cannot change how the private URL itself is read.
    for (char const character : original) {
        auto const byte = static_cast<unsigned char>(character);
        // For example, a/b?c becomes a%2Fb%3Fc, so the original adds no slash and the first slash
        // after the scheme always ends the key.
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            url += character;
        } else {
            url += '%';
            system::append_hex_byte(url, byte, system::HexCase::Upper);
        }
    }
    return url;
}

std::optional<std::string> refused_navigation_original(std::string_view refused_url, std::string_view key)
{
    auto const prefix = std::string(kRefusedScheme) + ":";
    if (!refused_url.starts_with(prefix)) {
        return std::nullopt;
    }
    refused_url.remove_prefix(prefix.size());
    auto const slash = refused_url.find('/');
    // A missing slash or a key that secrets_match rejects gives nothing, so a URL made with
    // another key is never decoded.
    if (slash == std::string_view::npos || !system::secrets_match(key, refused_url.substr(0, slash))) {
        return std::nullopt;
    }
    return url::percent_decode(refused_url.substr(slash + 1));
}

} // namespace orvix::navigation
