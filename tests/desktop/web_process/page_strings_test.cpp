// A page's strings as the web-process extension reads them, against the
// conversion of WebKit's GLib API that it replaces: the same bytes for every
// Unicode scalar value, in strings JavaScriptCore keeps in 8 bits and in 16;
// and a lone surrogate, which WebKit's conversion lets through as bytes that
// are not UTF-8, is refused. Long strings come as lists of pieces.

#include "desktop/src/web_process/page_strings.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace {

using orvix::web_process::append_page_string;
using orvix::web_process::page_string;

// A script evaluated in JavaScriptCore's C API and in its GLib API. The
// contexts live as long as the test program: tearing down JavaScriptCore's
// virtual machine runs library code that a sanitized build's own copy of
// the C++ library stands in for, which the sanitizers then take for a fault.
class BothApis {
public:
    static BothApis& get()
    {
        static auto* const apis = new BothApis;
        return *apis;
    }

    JSValueRef evaluate(std::string const& script)
    {
        auto* const source = JSStringCreateWithUTF8CString(script.c_str());
        auto const* const value = JSEvaluateScript(m_context, source, nullptr, nullptr, 0, nullptr);
        JSStringRelease(source);
        return value;
    }

    // What WebKit's GLib API makes of the same script's string.
    std::string glib_bytes(std::string const& script)
    {
        JSCValue* value = jsc_context_evaluate(m_glib, script.c_str(), -1);
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
        std::string text(data == nullptr ? "" : data, size);
        g_bytes_unref(bytes);
        g_object_unref(value);
        return text;
    }

    JSContextRef context() const { return m_context; }

private:
    BothApis()
        : m_context(JSGlobalContextCreate(nullptr))
        , m_glib(jsc_context_new())
    {
    }

    JSGlobalContextRef m_context;
    JSCContext* m_glib;
};

TEST(PageStrings, EveryScalarValueAsWebKitConvertsIt)
{
    auto& apis = BothApis::get();
    // Every scalar value, some ASCII among them, in 16-bit characters; the
    // Latin-1 range alone, which JavaScriptCore keeps in 8 bits; and a long
    // run of ASCII with one character outside it at the end.
    std::string const all = R"js(
(() => {
  const parts = [];
  for (let start = 0; start <= 0x10FFFF; start += 4096) {
    const points = [];
    for (let c = start; c < start + 4096 && c <= 0x10FFFF; c++) {
      if (c < 0xD800 || c > 0xDFFF) points.push(c, 0x61);
    }
    parts.push(String.fromCodePoint(...points));
  }
  return parts.join("");
})())js";
    std::string const latin1 = "(() => { let s = ''; for (let c = 0; c < 256; c++) s += String.fromCharCode(c); "
                               "return s.repeat(300); })()";
    std::string const ascii = "'x'.repeat(200003) + '\\u00e9'";
    for (auto const& script : { all, latin1, ascii }) {
        auto const expected = apis.glib_bytes(script);
        auto const* const value = apis.evaluate(script);
        EXPECT_EQ(page_string(apis.context(), value), expected);

        // The same string in two pieces, cut between code points, as the page bridge cuts it.
        auto writer = orvix::platform::LongStringsWriter::create();
        ASSERT_TRUE(writer.has_value());
        auto const* const pieces
            = apis.evaluate("(() => { const t = " + script + "; return [t.slice(0, 1000), t.slice(1000)]; })()");
        ASSERT_TRUE(append_page_string(apis.context(), pieces, *writer).has_value());
        auto sealed = std::move(*writer).seal();
        ASSERT_TRUE(sealed.has_value());
        auto const strings = orvix::platform::LongStrings::receive(
            [&] {
                std::vector<orvix::system::UniqueFd> files;
                files.push_back(std::move(sealed->file));
                return files;
            }(),
            sealed->lengths);
        ASSERT_TRUE(strings.has_value());
        EXPECT_EQ((**strings)[0], expected);
    }
}

TEST(PageStrings, LoneSurrogatesAndOtherValuesAreRefused)
{
    auto& apis = BothApis::get();
    for (auto const* script : { "'\\ud800'", "'x'.repeat(70000) + '\\udfff'", "'\\ude00\\ud83d'", "'a\\ud83d'", "42",
             "null", "({ toString() { return 'x'; } })" }) {
        SCOPED_TRACE(script);
        auto const* const value = apis.evaluate(script);
        EXPECT_EQ(page_string(apis.context(), value), std::nullopt);
        auto writer = orvix::platform::LongStringsWriter::create();
        ASSERT_TRUE(writer.has_value());
        EXPECT_EQ(append_page_string(apis.context(), apis.evaluate(std::string("[") + script + "]"), *writer),
            std::unexpected(orvix::platform::LongStringsError::Malformed));
    }
    // Pieces come as a list.
    auto writer = orvix::platform::LongStringsWriter::create();
    ASSERT_TRUE(writer.has_value());
    EXPECT_EQ(append_page_string(apis.context(), apis.evaluate("'piece'"), *writer),
        std::unexpected(orvix::platform::LongStringsError::Malformed));
}

} // namespace
