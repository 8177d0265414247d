// The command table: the nine page commands, the operations the access
// rules grant, and the dispatcher that decodes and runs an entry.

#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "core/src/mcp/host/write_mode.hpp"
#include "core/src/url/url.hpp"
#include "desktop/src/lib/access_rules.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/commands.hpp"
#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/platform/application.hpp"
#include "tests/support/build_paths.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvix::desktop::command_table;
using orvix::desktop::dispatch_command;
using orvix::desktop::is_granted_operation;
using orvix::platform::PageCall;
using orvix::platform::PageReply;
using orvix::platform::PageResponder;

// The test fixes both the order of the names and that each one is granted; the two event
// operations are granted without being in the table. A differently cased name, one with a trailing
// space, an empty name and an unknown one are not granted.
TEST(CommandTable, NamesTheNineCommandsWhichTheAccessRulesGrant)
{
    std::vector<std::string> names;
    for (auto const& command : command_table()) {
        names.emplace_back(command.name);
        EXPECT_TRUE(is_granted_operation(command.name)) << command.name;
    }
    EXPECT_EQ(names,
        (std::vector<std::string> { "backup_directory", "backup_list", "backup_read", "backup_write", "desktop_info",
            "mcp_status", "mcp_bridge_start", "mcp_bridge_stop", "mcp_bridge_respond" }));
    for (auto const* operation : { "event_listen", "event_unlisten" }) {
        EXPECT_TRUE(is_granted_operation(operation)) << operation;
    }
    for (auto const* operation : { "Desktop_info", "desktop_info ", "", "shell_open" }) {
        EXPECT_FALSE(is_granted_operation(operation)) << operation;
    }
}

TEST(CommandTable, DispatchesByExactNameAndLeavesTheRestToThePlatform)
{
    auto const app_url = orvix::url::Url::parse("https://app.example/app");
    orvix::platform::Application app { orvix::platform::ApplicationOptions {} };
    // The dispatcher reads the managed objects, so both states are registered before any call;
    // desktop_info's channel and origin below come from this ShellState.
    app.manage(std::make_shared<orvix::desktop::ShellState>(
        orvix::navigation::ShellTarget { *app_url, orvix::navigation::Channel::Staging }));
    app.manage(std::make_shared<orvix::mcp::host::McpBridgeState>());

    struct Case {
        char const* command;
        bool handled;
        char const* reply; // the JSON text of the answer, when handled
    };
    for (auto const& test :
        std::initializer_list<Case> {
            { "desktop_info", true,
                R"({"contract":1,"version":"0.1.0","os":"linux","channel":"staging","origin":"https://app.example","mcp_bridge_protocol":"rozevor-desktop-bridge/1","mcp_default_port":8788})" },
            { "Desktop_info", false, nullptr },
            { "no_such_command", false, nullptr },
            { "mcp_status", true, R"({"status":"stopped","bind_address":"127.0.0.1","port":8788,"running":false})" },
        }) {
        SCOPED_TRACE(test.command);
        std::optional<PageReply> answer;
        // The responder keeps whatever reply a handler sends; a call that is not handled leaves it
        // pending so the platform can answer.
        PageResponder responder(test.command, [&answer](PageReply reply) { answer = std::move(reply); });
        // Both handled commands get an argument object holding a key, and each must still answer
        // with its expected reply.
        PageCall call { test.command, nlohmann::json::parse(R"({"name":"ignored"})"), {}, "main", {} };
        EXPECT_EQ(dispatch_command(app, call, responder), test.handled);
        if (!test.handled) {
            EXPECT_TRUE(responder.pending()) << "the platform answers a call nobody handled";
            continue;
        }
        if (!answer.has_value()) {
            ADD_FAILURE() << "handled without an answer";
            continue;
        }
        auto const& reply = *answer;
        ASSERT_TRUE(reply.has_value()) << reply.error();
        // The reply is compared as dumped JSON text, so the key order and values of the handler's
        // object must match exactly.
        EXPECT_EQ(reply.value().dump(), test.reply);
    }
}

// Reads a file located relative to the test executable; a file that cannot be opened gives an
// empty text, which the caller's ASSERTs catch.
std::string read_source(char const* relative)
{
    std::ifstream file(orvix::test_support::from_executable(relative));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The page bridge script and the TypeScript declarations repeat what the
// table defines; they must say the same.
TEST(CommandTable, ThePageScriptAndTheDeclarationsFollowTheTable)
{
    auto const script = read_source(ORVIX_PAGE_BRIDGE_SCRIPT);
    auto const declarations = read_source(ORVIX_PAGE_API_DECLARATIONS);
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(declarations.empty());

    // Each invoke("command", { key: value, ... }) of the script, by command;
    // a value may be an object of its own.
    std::map<std::string, std::set<std::string>> called;
    // Group 1 is the command name and group 2 the members of an optional object literal; one level
    // of nested braces is allowed inside it, so an object value does not end the match early.
    std::regex const call(R"re(invoke\("(\w+)"(?:,\s*\{((?:[^{}]|\{[^{}]*\})*)\})?\))re");
    std::regex const key(R"re((\w+)\s*:)re");
    for (std::sregex_iterator found(script.begin(), script.end(), call), end; found != end; ++found) {
        std::set<std::string> keys;
        auto const members = (*found)[2].str();
        for (std::sregex_iterator member(members.begin(), members.end(), key); member != end; ++member) {
            keys.insert((*member)[1].str());
        }
        // A command invoked from two places fails here, since only the first call's keys would be
        // kept in the map.
        EXPECT_TRUE(called.emplace((*found)[1].str(), keys).second) << (*found)[1] << " is called twice";
    }

    for (auto const& command : command_table()) {
        SCOPED_TRACE(std::string(command.name));
        auto const found = called.find(std::string(command.name));
        ASSERT_NE(found, called.end()) << "the script never calls it";
        std::set<std::string> keys;
        // Each argument rule must appear in the declarations as "key:" or, when optional, "key?:",
        // and the script must pass exactly the rule keys, no more and no fewer.
        for (auto const& rule : command.arguments) {
            keys.insert(std::string(rule.key));
            auto const declared
                = std::string(rule.key) + (rule.presence == orvix::platform::Presence::Optional ? "?:" : ":");
            EXPECT_NE(declarations.find(declared), std::string::npos) << "the declarations lack " << declared;
        }
        EXPECT_EQ(found->second, keys);
        // Erasing each matched command leaves only the ones the script calls outside the table.
        called.erase(found);
    }
    std::set<std::string> rest;
    for (auto const& [name, keys] : called) {
        rest.insert(name);
    }
    EXPECT_EQ(rest, (std::set<std::string> { "event_listen", "event_unlisten" }))
        << "the script calls only the table's commands and the platform's own";

    std::string modes;
    // The union is built in the order of kWriteModeNames: names a and b give "a" | "b", which must
    // appear verbatim in the declarations.
    for (auto const name : orvix::mcp::host::kWriteModeNames) {
        modes += (modes.empty() ? "\"" : " | \"") + std::string(name) + "\"";
    }
    EXPECT_NE(declarations.find("type McpWriteMode = " + modes + ";"), std::string::npos);

    // The contract number must agree in three places: the script's object, the readonly
    // declaration, and the declaration indented by four spaces.
    auto const contract = std::to_string(orvix::desktop::kPageApiContract);
    EXPECT_NE(script.find("contract: " + contract + ","), std::string::npos);
    EXPECT_NE(declarations.find("readonly contract: " + contract + ";"), std::string::npos);
    EXPECT_NE(declarations.find("    contract: " + contract + ";"), std::string::npos);
}

} // namespace
