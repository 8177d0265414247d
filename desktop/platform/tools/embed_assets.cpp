// Build tool: embeds the loader's files and the page bridge script into a
// generated C++ source. The loader's placeholders are filled in from the
// build's app URLs first; then each file is compressed with Brotli and the
// SHA-256 source of every script is computed over the bytes that are served.
// The 32 by 32 PNG icon becomes 4,096 bytes of RGBA.
//
// Usage: embed_assets OUT.cpp PRODUCTION_URL STAGING_URL PAGE_BRIDGE_JS ICON_PNG ASSET_DIR FILE...

#include <brotli/encode.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(std::string const& message)
{
    std::fprintf(stderr, "embed_assets: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail("cannot read " + path);
    }
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void replace_all(std::string& text, std::string const& from, std::string const& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// scheme://host[:port] of an absolute http(s) URL written by the build options.
std::string origin_of(std::string const& url)
{
    auto const authority = url.find("://");
    auto const path = url.find('/', authority == std::string::npos ? 0 : authority + 3);
    auto origin = url.substr(0, path);
    for (auto& c : origin) {
        c = static_cast<char>(g_ascii_tolower(c));
    }
    if (origin.starts_with("https://") && origin.ends_with(":443")) {
        origin.resize(origin.size() - 4);
    }
    if (origin.starts_with("http://") && origin.ends_with(":80")) {
        origin.resize(origin.size() - 3);
    }
    return origin;
}

std::string brotli(std::string const& input)
{
    std::string output(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
    std::size_t size = output.size();
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): Brotli takes bytes.
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
            reinterpret_cast<std::uint8_t const*>(input.data()), &size, reinterpret_cast<std::uint8_t*>(output.data()))
        == BROTLI_FALSE) {
        fail("brotli compression failed");
    }
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    output.resize(size);
    return output;
}

std::string sha256_source(std::string const& bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): GLib takes bytes.
    g_checksum_update(checksum, reinterpret_cast<guchar const*>(bytes.data()), static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest {};
    gsize length = digest.size();
    g_checksum_get_digest(checksum, digest.data(), &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest.data(), length);
    std::string source = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    return source;
}

std::string byte_array(std::string const& name, std::string const& bytes)
{
    std::ostringstream out;
    out << "alignas(16) constexpr unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ',';
    }
    out << (bytes.empty() ? "0" : "") << "\n};\n";
    return out.str();
}

std::string mime_type(std::string const& path)
{
    if (path.ends_with(".html")) {
        return "text/html; charset=utf-8";
    }
    if (path.ends_with(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (path.ends_with(".css")) {
        return "text/css; charset=utf-8";
    }
    return "application/octet-stream";
}

std::string cpp_string(std::string const& text)
{
    std::string out = "std::string_view(\"";
    for (unsigned char const c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            std::array<char, 8> buffer {};
            std::snprintf(buffer.data(), buffer.size(), "\\%03o", c);
            out += buffer.data();
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\", " + std::to_string(text.size()) + ")";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 8) {
        fail("usage: embed_assets OUT.cpp PRODUCTION_URL STAGING_URL PAGE_BRIDGE_JS ICON_PNG ASSET_DIR FILE...");
    }
    std::vector<std::string> const args(argv, argv + argc);
    auto const& output_path = args[1];
    auto const& production = args[2];
    auto const& staging = args[3];

    std::ostringstream out;
    out << "// Generated by embed_assets from the loader's files; do not edit.\n"
        << "#include \"desktop/platform/embedded_assets.hpp\"\n\n"
        << "namespace orvix::platform {\nnamespace {\n\n";

    std::vector<std::string> entries;
    std::vector<std::string> script_hashes;
    for (std::size_t i = 7; i < args.size(); ++i) {
        auto const& name = args[i];
        auto bytes = read_file(args[6] + "/" + name);
        replace_all(bytes, "@ORVIX_PRODUCTION_URL@", production);
        replace_all(bytes, "@ORVIX_PRODUCTION_ORIGIN@", origin_of(production));
        replace_all(bytes, "@ORVIX_STAGING_ORIGIN@", origin_of(staging));
        auto const symbol = "kAsset" + std::to_string(i - 7);
        out << byte_array(symbol, brotli(bytes));
        std::string entry = "    EmbeddedAsset { \"/";
        entry += name;
        entry += "\", \"";
        entry += mime_type(name);
        entry += "\", std::span(";
        entry += symbol;
        entry += "), ";
        entry += std::to_string(bytes.size());
        entry += " },\n";
        entries.push_back(std::move(entry));
        if (name.ends_with(".js")) {
            script_hashes.push_back(sha256_source(bytes));
        }
    }

    out << "\nconstexpr std::array<EmbeddedAsset, " << entries.size() << "> kAssets {\n";
    for (auto const& entry : entries) {
        out << entry;
    }
    out << "};\n\n";

    // The default window icon, decoded from the PNG.
    GError* error = nullptr;
    GdkPixbuf* icon = gdk_pixbuf_new_from_file(args[5].c_str(), &error);
    if (icon == nullptr) {
        fail("cannot read the icon: " + std::string(error->message));
    }
    if (gdk_pixbuf_get_width(icon) != 32 || gdk_pixbuf_get_height(icon) != 32 || !gdk_pixbuf_get_has_alpha(icon)
        || gdk_pixbuf_get_n_channels(icon) != 4) {
        fail("the window icon must be a 32 by 32 RGBA PNG");
    }
    std::string rgba;
    auto const* pixels = gdk_pixbuf_read_pixels(icon);
    auto const stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(icon));
    for (std::size_t row = 0; row < 32; ++row) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): pixel rows are bytes.
        rgba.append(reinterpret_cast<char const*>(pixels + (row * stride)), std::size_t { 32 } * 4);
    }
    g_object_unref(icon);
    out << byte_array("kWindowIcon", rgba) << "\n";

    out << "} // namespace\n\n"
        << "std::span<EmbeddedAsset const> embedded_assets() { return kAssets; }\n\n"
        << "std::string_view embedded_script_hashes() { return " << cpp_string([&] {
               std::string joined;
               for (auto const& hash : script_hashes) {
                   joined += (joined.empty() ? "" : " ") + hash;
               }
               return joined;
           }())
        << "; }\n\n"
        << "std::string_view page_bridge_script() { return " << cpp_string(read_file(args[4])) << "; }\n\n"
        << "std::span<unsigned char const> default_window_icon_rgba() { return kWindowIcon; }\n\n"
        << "} // namespace orvix::platform\n";

    auto const text = out.str();
    std::ofstream output(output_path, std::ios::binary);
    output << text;
    if (!output) {
        fail("cannot write " + output_path);
    }
    return 0;
}
