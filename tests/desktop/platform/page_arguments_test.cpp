// Decoding a page call's arguments by key, and the responder that answers it.

#include "desktop/src/platform/page_arguments.hpp"
#include "desktop/src/platform/page_responder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using orvix::platform::ArgumentRule;
using orvix::platform::ArgumentType;
using orvix::platform::decode_arguments;
using orvix::platform::PageReply;
using orvix::platform::PageResponder;
using orvix::platform::Presence;

// token is required, while port and writeMode may be absent or null. Port is held to a whole
// number from 0 to 65535, as the cases below show.
constexpr std::array kStart {
    ArgumentRule { "token", ArgumentType::String },
    ArgumentRule { "port", ArgumentType::Port, Presence::Optional },
    ArgumentRule { "writeMode", ArgumentType::String, Presence::Optional },
};
// All three keys are required, and body takes any JSON value, null included.
constexpr std::array kRespond {
    ArgumentRule { "id", ArgumentType::String },
    ArgumentRule { "httpStatus", ArgumentType::Port },
    ArgumentRule { "body", ArgumentType::Json },
};

// Each row is decoded for command "cmd" against one rule set. A null error means the row must
// decode; otherwise the error text must match word for word, in the form "invalid args `key` for
// command `cmd`: ...".
TEST(PageArguments, DecodesByKeyWithTheExactRejectionTexts)
{
    struct Case {
        char const* args;
        std::span<ArgumentRule const> rules;
        char const* error; // nullptr: decodes
    };
    for (auto const& test : std::initializer_list<Case> {
             { R"({"token":"t"})", kStart, nullptr },
             { R"({"token":"t","port":null,"writeMode":null,"extra":[1]})", kStart, nullptr },
             { R"({"token":"t","port":65535})", kStart, nullptr },
             { R"({})", kStart, "invalid args `token` for command `cmd`: command cmd missing required key token" },
             { R"([])", kStart, "invalid args `token` for command `cmd`: command cmd missing required key token" },
             { R"({"token":null})", kStart,
                 "invalid args `token` for command `cmd`: invalid type: null, expected a string" },
             { R"({"token":5})", kStart,
                 "invalid args `token` for command `cmd`: invalid type: integer `5`, expected a string" },
             { R"({"token":"t","port":65536})", kStart,
                 "invalid args `port` for command `cmd`: invalid value: integer `65536`, expected u16" },
             { R"({"token":"t","port":-1})", kStart,
                 "invalid args `port` for command `cmd`: invalid value: integer `-1`, expected u16" },
             { R"({"token":"t","port":80.5})", kStart,
                 "invalid args `port` for command `cmd`: invalid type: floating point `80.5`, expected u16" },
             { R"({"token":"t","port":"80"})", kStart,
                 "invalid args `port` for command `cmd`: invalid type: string \"80\", expected u16" },
             { R"({"token":"t","writeMode":true})", kStart,
                 "invalid args `writeMode` for command `cmd`: invalid type: boolean `true`, expected a string" },
             // The first failure ends decoding; later keys are not looked at.
             { R"({"port":-1})", kStart,
                 "invalid args `token` for command `cmd`: command cmd missing required key token" },
             { R"({"id":"a","httpStatus":200,"body":null})", kRespond, nullptr },
             { R"({"id":"a","httpStatus":200})", kRespond,
                 "invalid args `body` for command `cmd`: command cmd missing required key body" },
             { R"({"id":"a","httpStatus":200.5,"body":1})", kRespond,
                 "invalid args `httpStatus` for command `cmd`: invalid type: floating point `200.5`, expected u16" },
         }) {
        SCOPED_TRACE(test.args);
        // The rows show several rules. Null for an optional key counts as absent, and unknown keys
        // are ignored. An array is read as having no keys. The string "80" is not turned into a
        // number. Values outside 0 to 65535, or with a fraction, are refused as u16.
        auto const decoded = decode_arguments("cmd", nlohmann::json::parse(test.args), test.rules);
        if (test.error == nullptr) {
            // The error is streamed only when the expectation fails, that is when decoding gave no
            // value.
            EXPECT_TRUE(decoded.has_value()) << decoded.error();
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), test.error);
        }
    }
}

TEST(PageArguments, GivesTheValuesInTheOrderOfTheirDescriptions)
{
    // Values come back by the index of their rule in kStart, not by their place in the text.
    // writeMode comes first in the JSON but is read at index 2.
    auto const start = decode_arguments("cmd", nlohmann::json::parse(R"({"writeMode":"w","token":"t"})"), kStart);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->string(0), "t");
    // An absent optional port reads as nullopt.
    EXPECT_EQ(start->optional_port(1), std::nullopt);
    EXPECT_EQ(start->optional_string(2), "w");

    auto const respond
        = decode_arguments("cmd", nlohmann::json::parse(R"({"body":{"b":[null]},"httpStatus":0,"id":"x"})"), kRespond);
    ASSERT_TRUE(respond.has_value());
    // An httpStatus of 0 is accepted, so the lower bound of the Port range is inclusive.
    EXPECT_EQ(respond->port(1), 0);
    // json(2) returns the body as parsed, with the nested null intact.
    EXPECT_EQ(respond->json(2), nlohmann::json::parse(R"({"b":[null]})"));
}

// A call's text is malformed when its command's name could be cut short or
// is not UTF-8, its arguments are not JSON, or a mark names no long string.
TEST(PageArguments, ACallIsReadOnlyWhenItIsWellFormed)
{
    // Builds and receives one sealed long string, so that a call's arguments can point at it by
    // index.
    auto writer = orvix::platform::LongStringsWriter::create();
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->append("one long string").has_value());
    auto sealed = std::move(*writer).seal();
    ASSERT_TRUE(sealed.has_value());
    std::vector<orvix::system::UniqueFd> files;
    files.push_back(std::move(sealed->file));
    auto strings = orvix::platform::LongStrings::receive(std::move(files), sealed->lengths);
    ASSERT_TRUE(strings.has_value()) << strings.error();
    // LongStringText pairs the mark key "M" with the received strings, so an object {"M": n} in
    // the arguments names string n.
    orvix::platform::LongStringText const one { "M", *strings };

    struct Case {
        std::string command;
        std::string args;
        bool long_strings;
        bool read;
    };
    for (auto const& test : std::vector<Case> {
             { "backup_write", R"({"name":"n","contents":{"M":0}})", true, true },
             { "backup_write", R"({"name":"n","contents":{"M":1}})", true, false },
             { "backup_write", R"({"name":"n","contents":{"M":0}})", false, true },
             { "backup_list", "{}", false, true },
             { "backup_list", "{", false, false },
             { "backup_list", "", false, false },
             { std::string("desktop_info\0x", 14), "{}", false, false },
             { "desktop_\xFF", "{}", false, false },
         }) {
        SCOPED_TRACE(test.command + " " + test.args);
        // With long strings, {"M":1} names no string and is refused; without them, {"M":0} is
        // still read. A command name with an embedded zero byte (14 characters in all) or a 0xFF
        // byte is refused, and so are empty or cut-off arguments.
        auto const args = orvix::platform::read_call_arguments(
            test.command, test.args, test.long_strings ? one : orvix::platform::LongStringText {});
        EXPECT_EQ(args.has_value(), test.read);
    }
}

TEST(PageResponder, AnswersOnceAndNeverLeavesThePageWaiting)
{
    std::vector<PageReply> delivered;
    auto const sink = [&delivered](PageReply reply) { delivered.push_back(std::move(reply)); };
    {
        // A new responder is pending and delivers its reply through sink.
        PageResponder responder("desktop_info", sink);
        EXPECT_TRUE(responder.pending());
        // Only the first respond reaches the sink; the second is dropped because the responder is
        // no longer pending.
        responder.respond(nlohmann::ordered_json(1));
        responder.respond(nlohmann::ordered_json(2));
        EXPECT_FALSE(responder.pending());
    }
    {
        PageResponder responder("backup_read", sink);
        // Moving hands the duty to answer over to kept. The moved-from responder is no longer
        // pending and sends nothing when it is destroyed.
        PageResponder kept = std::move(responder);
        // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move): the moved-from state is under test.
        EXPECT_FALSE(responder.pending());
    }
    // kept is destroyed still pending at the end of its block, which delivers an error naming its
    // command. That makes two replies in all: 1 from the first block and the error from the
    // second.
    ASSERT_EQ(delivered.size(), 2U);
    EXPECT_EQ(delivered[0], nlohmann::ordered_json(1));
    EXPECT_EQ(delivered[1], std::unexpected(std::string("Command backup_read gave no reply")));
}

} // namespace
