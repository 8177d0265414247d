// The pure pieces of the bridge's HTTP side: head parsing, the token
// comparison, the reply bytes and the loopback test.

#include "core/src/mcp/host/http_response.hpp"
#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "core/src/mcp/host/request_head.hpp"
#include "core/src/mcp/host/request_head_reader.hpp"
#include "core/src/system/secret_compare.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::mcp::host::parse_request_head;
using orvix::mcp::host::RequestHead;

// Each row feeds raw head lines to parse_request_head and expects no head, or a RequestHead whose
// brace fields are method, path, bearer token, content length, Host values and Origin values. For
// example, "GET" alone has no path and fails. "GET /mcp/status" with no version still gives a head
// with length 0 and no token.
TEST(ParseRequestHead, Table)
{
    // One table row, where expected is nullopt when the request line must be rejected.
    struct Case {
        char const* label;
        std::vector<std::string> lines;
        std::optional<RequestHead> expected;
    };
    // The rows fix the rules of the head parser. The method keeps its case and the HTTP version is
    // dropped. The query stays in the path. The header name matches in any case, but lower-case
    // "bearer" gives no token. A later valid token replaces an earlier one, while a malformed one
    // leaves it. The last Content-Length wins even when invalid, so "12" then "abc" gives 0. A
    // leading plus is read, and the value 2^64-1 is the largest kept. Every Host and Origin is
    // kept, trimmed, in order.
    std::vector<Case> const cases {
        { "no lines", {}, std::nullopt },
        { "one word", { "GET" }, std::nullopt },
        { "blank request line", { "   " }, std::nullopt },
        { "method and path only", { "GET /mcp/status" },
            RequestHead { "GET", "/mcp/status", std::nullopt, 0, {}, {} } },
        { "runs of white space, version ignored", { " post \t /mcp/call  HTTP/1.1 extra" },
            RequestHead { "post", "/mcp/call", std::nullopt, 0, {}, {} } },
        { "query stays in the path", { "GET /mcp/status?x=1 HTTP/1.1" },
            RequestHead { "GET", "/mcp/status?x=1", std::nullopt, 0, {}, {} } },
        { "bearer token, name in any case, spaces trimmed",
            { "POST /mcp/call HTTP/1.1", "AUTHORIZATION :   Bearer    tok en  " },
            RequestHead { "POST", "/mcp/call", "tok en", 0, {}, {} } },
        { "lower-case bearer is ignored", { "POST /mcp/call", "Authorization: bearer tok" },
            RequestHead { "POST", "/mcp/call", std::nullopt, 0, {}, {} } },
        { "a later malformed header keeps the earlier token",
            { "POST /mcp/call", "Authorization: Bearer first", "Authorization: Basic x", "authorization: Bearer" },
            RequestHead { "POST", "/mcp/call", "first", 0, {}, {} } },
        { "the last valid token wins", { "POST /mcp/call", "Authorization: Bearer a", "Authorization: Bearer b" },
            RequestHead { "POST", "/mcp/call", "b", 0, {}, {} } },
        { "content length", { "POST /mcp/call", "Content-Length: 42" },
            RequestHead { "POST", "/mcp/call", {}, 42, {}, {} } },
        { "plus sign", { "POST /mcp/call", "content-length:+7" }, RequestHead { "POST", "/mcp/call", {}, 7, {}, {} } },
        { "letters read as 0", { "POST /mcp/call", "Content-Length: 12", "Content-Length: abc" },
            RequestHead { "POST", "/mcp/call", {}, 0, {}, {} } },
        { "empty, signed and overflowing values read as 0",
            { "POST /mcp/call", "Content-Length: 5", "Content-Length:" },
            RequestHead { "POST", "/mcp/call", {}, 0, {}, {} } },
        { "negative", { "POST /mcp/call", "Content-Length: -1" }, RequestHead { "POST", "/mcp/call", {}, 0, {}, {} } },
        { "largest 64-bit value", { "POST /mcp/call", "Content-Length: 18446744073709551615" },
            RequestHead { "POST", "/mcp/call", {}, 18446744073709551615ULL, {}, {} } },
        { "one more overflows", { "POST /mcp/call", "Content-Length: 18446744073709551616" },
            RequestHead { "POST", "/mcp/call", {}, 0, {}, {} } },
        { "lines without a colon are ignored", { "POST /mcp/call", "garbage", "Content-Length 9" },
            RequestHead { "POST", "/mcp/call", {}, 0, {}, {} } },
        { "every Host and Origin, trimmed, in order",
            { "GET /mcp/status", "Host: 127.0.0.1:1", "ORIGIN:  http://a ", "host:x", "Origin: null" },
            RequestHead { "GET", "/mcp/status", {}, 0, { "127.0.0.1:1", "x" }, { "http://a", "null" } } },
    };
    // SCOPED_TRACE adds the label to any failure, so a failing row can be found. EXPECT_EQ
    // compares the two optionals, which relies on RequestHead equality.
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(parse_request_head(test.lines), test.expected);
    }
}

// The same stream gives the same head whether it arrives whole or byte by byte.
TEST(RequestHeadReader, Table)
{
    using orvix::mcp::host::RequestHeadReader;
    using Progress = RequestHeadReader::Progress;
    // The stream is fed as it stands, and ends says whether finish() is called to mark the end of
    // the stream. The lines and rest fields are only checked when Complete is expected.
    struct Case {
        char const* label;
        std::string stream;
        bool ends;
        Progress expected;
        std::vector<std::string> lines;
        std::string rest;
    };
    // The readers below allow 64 bytes and 4 lines. "GET /" plus 55 letters is 60 bytes, and its
    // "\r\n\r\n" makes 64, so it fits. "GET /" plus 60 letters is 65 bytes and is refused before
    // any line end. A bare "\n" ends a line, and stray returns before it are dropped, so "\r\r\n"
    // still counts as the blank line. An unfinished byte sequence is only reported once finish()
    // is called.
    std::vector<Case> const cases {
        { "blank line ends the head, the rest is body", "GET /x\r\nA: b\r\n\r\n{}", false, Progress::Complete,
            { "GET /x", "A: b" }, "{}" },
        { "bare line feeds and stray returns", "GET /x\nA: b\r\r\n\r\r\nrest", false, Progress::Complete,
            { "GET /x", "A: b" }, "rest" },
        { "waits for the blank line", "GET /x\r\nA: b\r\n", false, Progress::NeedMore, {}, "" },
        { "the end of the stream completes it", "GET /x\r\nA: b", true, Progress::Complete, { "GET /x", "A: b" }, "" },
        { "an empty stream", "", true, Progress::Complete, {}, "" },
        { "64 bytes fit, the blank line's among them", "GET /" + std::string(55, 'a') + "\r\n\r\n", false,
            Progress::Complete, { "GET /" + std::string(55, 'a') }, "" },
        { "65 bytes do not, even unfinished", "GET /" + std::string(60, 'a'), false, Progress::TooLarge, {}, "" },
        { "four lines fit", "a\nb\nc\nd\n\n", false, Progress::Complete, { "a", "b", "c", "d" }, "" },
        { "a fifth does not", "a\nb\nc\nd\ne\n", false, Progress::TooLarge, {}, "" },
        { "not UTF-8", "GET /\xff\r\n\r\n", false, Progress::NotUtf8, {}, "" },
        { "not UTF-8 at the end of the stream", "GET /x\r\n\xc3", true, Progress::NotUtf8, {}, "" },
    };
    // Two readers get the same limits, but one takes the stream in a single call and the other one
    // byte per call. Any state carried across feed calls, such as a split "\r\n" or a partial
    // character, must therefore give the same result.
    for (auto const& test : cases) {
        SCOPED_TRACE(test.label);
        RequestHeadReader whole(64, 4);
        RequestHeadReader bytewise(64, 4);
        whole.feed(test.stream);
        for (char const c : test.stream) {
            bytewise.feed(std::string_view(&c, 1));
        }
        if (test.ends) {
            whole.finish();
            bytewise.finish();
        }
        // Both readers must meet the expectation, which also makes them agree with each other.
        for (auto const* reader : { &whole, &bytewise }) {
            EXPECT_EQ(reader->progress(), test.expected);
            if (test.expected == Progress::Complete) {
                // lines() is copied through its iterators into a vector of strings so it can be
                // compared with the expected lines.
                EXPECT_EQ(std::vector<std::string>(reader->lines().begin(), reader->lines().end()), test.lines);
                EXPECT_EQ(reader->rest(), test.rest);
            }
        }
    }
}

// secrets_match is true only when length and every byte agree; two empty strings match.
TEST(TokensMatch, SameLengthAndBytesOnly)
{
    using orvix::system::secrets_match;
    EXPECT_TRUE(secrets_match("s3cret-token-value", "s3cret-token-value"));
    EXPECT_TRUE(secrets_match("", ""));
    EXPECT_FALSE(secrets_match("s3cret-token-value", "s3cret-token-valuE"));
    EXPECT_FALSE(secrets_match("s3cret-token-value", "s3cret-token-value "));
    // The explicit length keeps the trailing NUL, so this compares 6 bytes against 7 and must
    // fail.
    EXPECT_FALSE(secrets_match("s3cret", std::string_view("s3cret\0", 7)));
    EXPECT_FALSE(secrets_match("abc", "ab"));
    EXPECT_FALSE(secrets_match("", "a"));
}

// response_text gives the whole reply in order: the status line, a JSON content type, a
// Content-Length equal to the body's byte count, Connection: close, a blank line, then the body.
TEST(HttpResponse, ExactBytes)
{
    using orvix::mcp::host::error_body;
    using orvix::mcp::host::response_text;
    EXPECT_EQ(response_text(200, "{}"),
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    // error_body writes its fields in the order code, message, ok, with ok always false here.
    EXPECT_EQ(
        error_body("not_found", "unknown endpoint"), R"({"code":"not_found","message":"unknown endpoint","ok":false})");

    struct Case {
        unsigned status;
        char const* reason;
    };
    // Listed codes get their standard reason phrases. Any other code, including 201, 500 and 0,
    // falls back to "OK", as these rows pin.
    for (auto const& test : std::initializer_list<Case> { { 400, "Bad Request" }, { 401, "Unauthorized" },
             { 404, "Not Found" }, { 405, "Method Not Allowed" }, { 413, "Payload Too Large" },
             { 429, "Too Many Requests" }, { 403, "Forbidden" }, { 503, "Service Unavailable" }, { 200, "OK" },
             { 201, "OK" }, { 500, "OK" }, { 0, "OK" } }) {
        SCOPED_TRACE(test.status);
        // The body is "x", so Content-Length is 1 in every row.
        EXPECT_EQ(response_text(test.status, "x"),
            "HTTP/1.1 " + std::to_string(test.status) + " " + test.reason
                + "\r\nContent-Type: application/json\r\nContent-Length: 1\r\nConnection: close\r\n\r\nx");
    }
}

TEST(IsLoopbackHost, Table)
{
    using orvix::mcp::host::is_loopback_host;
    for (auto const* host : { "127.0.0.1", "localhost", "::1", " LocalHost\t", "\n::1 " }) {
        EXPECT_TRUE(is_loopback_host(host)) << host;
    }
    for (auto const* host : { "", "  ", "0.0.0.0", "127.0.0.2", "[::1]", "localhost.", "example.com" }) {
        EXPECT_FALSE(is_loopback_host(host)) << host;
    }
}

} // namespace
