// What a screen reader gets from the shell: its windows' accessibility tree,
// read over AT-SPI on the session's accessibility bus as an assistive program
// reads it, with the page's own content among it.

#include "tests/e2e/e2e_support.hpp"
#include "tests/support/build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

// The shell's windows as AT-SPI has them (tests/e2e/accessibility_tree.py).
json accessibility_tree(DrivenShell const& shell)
{
    auto const command = "/usr/bin/python3 " + orvix::test_support::from_executable(ORVIX_ACCESSIBILITY_TREE).string()
        + " " + std::to_string(shell.pid()) + " 2>/dev/null";
    return json::parse(run_command(command).output, nullptr, false);
}

bool has_state(json const& node, char const* state)
{
    return std::ranges::find(node["states"], json(state)) != node["states"].end();
}

// Every node of the tree, depth first, with the children left out.
std::vector<json> nodes_of(json const& tree)
{
    std::vector<json> nodes;
    auto const visit = [&nodes](auto const& self, json const& node) -> void {
        if (!node.is_object()) {
            return;
        }
        nodes.push_back({ { "role", node["role"] }, { "name", node["name"] }, { "states", node["states"] } });
        for (auto const& child : node["children"]) {
            self(self, child);
        }
    };
    for (auto const& window : tree) {
        visit(visit, window);
    }
    return nodes;
}

// Whether a node with the role and name is on screen.
bool shows_node(std::vector<json> const& nodes, std::string const& role, std::string const& name)
{
    return std::ranges::any_of(nodes,
        [&](json const& node) { return node["role"] == role && node["name"] == name && has_state(node, "showing"); });
}

// The things a user acts on that are on screen but have no name to say.
std::vector<std::string> unnamed_controls(std::vector<json> const& nodes)
{
    static constexpr std::array kControls { "push button", "toggle button", "check box", "radio button", "entry",
        "text", "menu", "menu item", "combo box", "link" };
    std::vector<std::string> unnamed;
    for (auto const& node : nodes) {
        if (has_state(node, "showing") && node["name"].get<std::string>().empty()
            && std::ranges::find(kControls, node["role"].get<std::string>()) != kControls.end()) {
            unnamed.push_back(node["role"].get<std::string>());
        }
    }
    return unnamed;
}

TEST(Accessibility, TheWindowItsMenusTheLoaderAndTheFindBarHaveNames)
{
    // No app answers: the window stays on the loader's offline page.
    DrivenShell shell({});
    ASSERT_TRUE(shell.wait_until("main", "!document.getElementById('offline').hidden", 30s)) << shell.standard_error();
    auto tree = accessibility_tree(shell);
    ASSERT_TRUE(tree.is_array() && !tree.empty()) << tree;
    EXPECT_EQ(tree[0]["role"], "frame");
    EXPECT_EQ(tree[0]["name"], "Orvix");
    auto nodes = nodes_of(tree);
    EXPECT_TRUE(shows_node(nodes, "menu bar", "Menu"));
    // Every menu and item, shown or not, has its name; a separator needs none.
    for (auto const& node : nodes) {
        if (node["role"] == "menu" || node["role"] == "menu item") {
            EXPECT_NE(node["name"], "") << node;
        }
    }
    for (auto const* menu : { "Orvix", "File", "Edit", "View", "Window" }) {
        EXPECT_TRUE(shows_node(nodes, "menu", menu)) << menu;
    }
    EXPECT_TRUE(shows_node(nodes, "heading", "You are offline"));
    EXPECT_TRUE(shows_node(nodes, "push button", "Try again"));
    EXPECT_EQ(unnamed_controls(nodes), std::vector<std::string> {});

    // Tab reaches Try again, and Enter tries again: the page checks the target once more.
    ASSERT_EQ(shell.run("main",
                  "document.activeElement.blur(); window.retried = false; const offline ="
                  " document.getElementById('offline'); new MutationObserver(() => { if (offline.hidden) {"
                  " window.retried = true; } }).observe(offline, { attributes: true }); return true;"),
        json(true));
    ASSERT_TRUE(press("Tab"));
    EXPECT_TRUE(shell.wait_until("main", "document.activeElement === document.getElementById('retry')", 10s))
        << shell.run(
               "main", "return [document.hasFocus(), String(document.activeElement && document.activeElement.id)];")
        << shell.screen_windows();
    nodes = nodes_of(accessibility_tree(shell));
    EXPECT_TRUE(std::ranges::any_of(nodes, [](json const& node) {
        return node["role"] == "push button" && node["name"] == "Try again" && has_state(node, "focused");
    })) << "a screen reader hears that Try again has the focus";
    ASSERT_TRUE(press("Return"));
    EXPECT_TRUE(shell.wait_until("main", "window.retried", 10s));

    // The find bar, open.
    ASSERT_TRUE(shell.wait_until("main", "!document.getElementById('offline').hidden", 30s));
    ASSERT_TRUE(press("ctrl+f"));
    std::this_thread::sleep_for(500ms);
    nodes = nodes_of(accessibility_tree(shell));
    EXPECT_TRUE(shows_node(nodes, "tool bar", "Find"));
    EXPECT_TRUE(shows_node(nodes, "text", "Find in page"));
    for (auto const* button : { "Previous match", "Next match", "Close" }) {
        EXPECT_TRUE(shows_node(nodes, "push button", button)) << button;
    }
    EXPECT_EQ(unnamed_controls(nodes), std::vector<std::string> {});
}

TEST(Accessibility, ThePermissionBarAndThePagesContentHaveNames)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.run("main",
                  "document.body.insertAdjacentHTML('beforeend', '<h2>Notes</h2><button>Save note</button>');"
                  " Notification.requestPermission(); return true;"),
        json(true));
    std::this_thread::sleep_for(1s);
    auto const nodes = nodes_of(accessibility_tree(shell));
    auto const origin = kApp.substr(0, kApp.find('/', std::string_view("http://").size()));
    auto const question = origin + " wants to show notifications.";
    EXPECT_TRUE(shows_node(nodes, "info bar", question)) << question;
    EXPECT_TRUE(shows_node(nodes, "label", question));
    EXPECT_TRUE(shows_node(nodes, "push button", "Allow"));
    EXPECT_TRUE(shows_node(nodes, "push button", "Block"));
    EXPECT_TRUE(shows_node(nodes, "document web", "Test app"));
    EXPECT_TRUE(shows_node(nodes, "heading", "Notes"));
    EXPECT_TRUE(shows_node(nodes, "push button", "Save note"));
    EXPECT_EQ(unnamed_controls(nodes), std::vector<std::string> {});
}

} // namespace
