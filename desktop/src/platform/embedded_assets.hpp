#pragma once

// The files built into the executable: the loader page's assets (Brotli
// compressed), the hash sources of their scripts, the page bridge script and
// the default window icon. Generated at build time; immutable; safe on any thread.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace orvix::platform {

struct EmbeddedAsset {
    // The path under the embedded-asset origin, such as "/index.html".
    std::string_view path;
    std::string_view mime_type;
    std::span<unsigned char const> compressed;
    std::size_t size;
};

std::span<EmbeddedAsset const> embedded_assets();

// The SHA-256 hash sources of the embedded scripts, space separated, such as "'sha256-…'".
std::string_view embedded_script_hashes();

// The page bridge script, with its one configuration placeholder still in it.
std::string_view page_bridge_script();

// 32 by 32 pixels of 8-bit RGBA, row by row: 4,096 bytes.
std::span<unsigned char const> default_window_icon_rgba();

} // namespace orvix::platform
