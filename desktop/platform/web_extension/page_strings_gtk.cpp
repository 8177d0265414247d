/*
 * Turns JavaScriptCore string values into UTF-8 for the web-process extension. page_string
 * converts one string value. append_page_string feeds an array of string pieces, in order, into a
 * BesideStringsWriter as one string. Both first copy the value as a JS string, which OwnedString
 * releases on every return path, and then read its UTF-16 units in place.
 */
#include "core/src/system/utf16_to_utf8.hpp"
#include "desktop/platform/web_extension/page_strings.hpp"

#include <memory>
#include <span>
#include <type_traits>

namespace orvix::web_extension {
namespace {

struct StringRelease {
    void operator()(OpaqueJSString* string) const { JSStringRelease(string); }
};
using OwnedString = std::unique_ptr<OpaqueJSString, StringRelease>;

// The string's characters, valid while the string lives. An 8-bit string is
// widened into a copy that the string keeps; a 16-bit one is its own.
std::span<std::uint16_t const> units_of(JSStringRef string)
{
    static_assert(std::is_same_v<JSChar, std::uint16_t>);
    return { JSStringGetCharactersPtr(string), JSStringGetLength(string) };
}

OwnedString string_of(JSContextRef context, JSValueRef value)
{
    // A value that is not a string gives null here, and both callers treat that as failure. Such a
    // value is never converted with toString.
    if (!JSValueIsString(context, value)) {
        return nullptr;
    }
    return OwnedString(JSValueToStringCopy(context, value, nullptr));
}

} // namespace

std::optional<std::string> page_string(JSContextRef context, JSValueRef value)
{
    auto const string = string_of(context, value);
    if (!string) {
        return std::nullopt;
    }
    auto const units = units_of(string.get());
    // The buffer is sized for the worst case for this many UTF-16 units, then shrunk to the count
    // the converter reports. If the conversion fails, there is no result at all.
    std::string text(system::max_utf8_length(units.size()), '\0');
    auto const written = system::utf16_to_utf8(units, text.data());
    if (!written) {
        return std::nullopt;
    }
    text.resize(*written);
    return text;
}

std::expected<void, platform::BesideError> append_page_string(
    JSContextRef context, JSValueRef pieces, platform::BesideStringsWriter& writer)
{
    JSObjectRef const list = JSValueIsArray(context, pieces) ? JSValueToObject(context, pieces, nullptr) : nullptr;
    if (list == nullptr) {
        return std::unexpected(platform::BesideError::Malformed);
    }
    // Indices are read from 0 up to the first missing or undefined element. So a hole or an
    // undefined entry ends the list early: ["a", undefined, "b"] contributes only "a".
    for (unsigned index = 0;; ++index) {
        JSValueRef const piece = JSObjectGetPropertyAtIndex(context, list, index, nullptr);
        if (piece == nullptr || JSValueIsUndefined(context, piece)) {
            break;
        }
        auto const string = string_of(context, piece);
        if (!string) {
            return std::unexpected(platform::BesideError::Malformed);
        }
        // The writer's error is passed back unchanged, and end_string is not reached.
        if (auto appended = writer.append_utf16(units_of(string.get())); !appended) {
            return appended;
        }
    }
    // All pieces form one beside string; an empty array still ends one empty string.
    writer.end_string();
    return {};
}

} // namespace orvix::web_extension
