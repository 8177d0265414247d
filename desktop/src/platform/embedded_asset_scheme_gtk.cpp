// The embedded assets, served at the embedded-asset origin
// (shell://localhost): uncompressed on the fly, with their content types, and
// with the content security policy on HTML responses only. Any other path or
// host is answered 404.

#include "core/src/navigation/embedded_asset_origin.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/platform/application_gtk_impl.hpp"
#include "desktop/src/platform/embedded_assets.hpp"

#include <brotli/decode.h>

#include <libsoup/soup.h>

namespace orvix::platform {
namespace {

void finish_not_found(WebKitURISchemeRequest* request)
{
    // The body is static, so the memory stream can point at it with no copy and no free function.
    static constexpr std::string_view kBody = "not found";
    auto const stream
        = adopt(g_memory_input_stream_new_from_data(kBody.data(), static_cast<gssize>(kBody.size()), nullptr));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(kBody.size())));
    webkit_uri_scheme_response_set_status(response.get(), 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), "text/plain; charset=utf-8");
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The asset's bytes, uncompressed; nothing when they do not decompress to their recorded size.
GBytesPtr decompress(EmbeddedAsset const& asset)
{
    // g_malloc(0) returns NULL, so an empty asset still gets one byte. size starts as the buffer's
    // capacity, and Brotli sets it to the number of bytes it wrote.
    GCharPtr bytes(static_cast<gchar*>(g_malloc(asset.size == 0 ? 1 : asset.size)));
    std::size_t size = asset.size;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): Brotli writes bytes.
    auto* output = reinterpret_cast<std::uint8_t*>(bytes.get());
    // Output longer than the buffer makes Brotli fail, and shorter output fails the size check.
    // Either way the caller answers 404, so the length given to the response is always the real
    // one.
    if (BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size, output)
            != BROTLI_DECODER_RESULT_SUCCESS
        || size != asset.size) {
        return nullptr;
    }
    // g_bytes_new_take takes over the g_malloc buffer, so the handle releases it rather than
    // freeing it.
    return GBytesPtr(g_bytes_new_take(bytes.release(), size));
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto const* impl = static_cast<Application::Impl const*>(data);
    // Only the host and path decide which asset is served; a query or fragment plays no part.
    auto const url = url::Url::parse(webkit_uri_scheme_request_get_uri(request));
    if (!url || url->hostname() != navigation::kEmbeddedAssetSchemeHost) {
        finish_not_found(request);
        return;
    }
    auto const path = url->pathname();
    // A linear search of the generated table; the first asset whose path equals the request's path
    // is served.
    for (auto const& asset : embedded_assets()) {
        if (asset.path != path) {
            continue;
        }
        auto const bytes = decompress(asset);
        if (!bytes) {
            finish_not_found(request);
            return;
        }
        // The stream takes its own reference to the bytes, so the local handle may drop it when
        // this block ends.
        auto const stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset.size)));
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        // mime_type is a string_view that need not end in a NUL, so it is copied into a string for
        // c_str.
        std::string const mime(asset.mime_type);
        webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
        // The policy is chosen by the path's suffix, not by the asset's content type.
        if (path.ends_with(".html")) {
            auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(
                headers, "Content-Security-Policy", impl->options.embedded_asset_content_security_policy.c_str());
            // The response takes the headers over.
            webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        }
        webkit_uri_scheme_request_finish_with_response(request, response.get());
        return;
    }
    finish_not_found(request);
}

} // namespace

void register_embedded_asset_scheme(Application::Impl* impl, WebKitWebContext* context)
{
    // The scheme is copied for its NUL. impl is passed with no destroy function, so it must
    // outlive every request the context serves.
    std::string const scheme(navigation::kEmbeddedAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, impl, nullptr);
}

} // namespace orvix::platform
