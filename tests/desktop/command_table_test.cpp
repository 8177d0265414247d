// The command table: the nine page commands, the operations the access
// rules grant, and the dispatcher that decodes and runs an entry.

#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "core/src/url/url.hpp"
#include "desktop/platform/application.hpp"
#include "desktop/src/lib/access_rules.hpp"
#include "desktop/src/lib/command_table.hpp"
#include "desktop/src/lib/shell_state.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvix::desktop::command_table;
using orvix::desktop::dispatch_command;
using orvix::desktop::is_granted_operation;
using orvix::platform::PageCall;
using orvix::platform::PageReply;
using orvix::platform::PageResponder;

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
        PageResponder responder(test.command, [&answer](PageReply reply) { answer = std::move(reply); });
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
        EXPECT_EQ(reply.value().dump(), test.reply);
    }
}

} // namespace
