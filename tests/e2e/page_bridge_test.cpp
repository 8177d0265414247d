// The page bridge in a real window: the native API on the app origin, the
// loader's global elsewhere, host events to a window label and a document,
// and the attacks that must fail: frames looking for a way to the bridge,
// a page calling on while the window goes to the app, setters on the
// prototypes the bridge uses, commands outside the access rules, changes to
// the API object.

#include "core/src/build_config.hpp"
#include "tests/e2e/e2e_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvix::e2e;

std::string const kStaging(orvix::build::kStagingUrl);
std::string const kEvent = "mcp://bridge-request";

std::string origin_of(std::string const& url) { return url.substr(0, url.find('/', url.find("://") + 3)); }

std::string desktop_info_text(std::string const& channel, std::string const& origin)
{
    return R"({"contract":1,"version":")" + std::string(orvix::build::kVersion) + R"(","os":"linux","channel":")"
        + channel + R"(","origin":")" + origin
        + R"(","mcp_bridge_protocol":"rozevor-desktop-bridge/1","mcp_default_port":8788})";
}

// Rejections as the page sees them: plain strings.
constexpr char const* kOutcome = "const outcome = (promise) => promise.then(() => 'resolved', (error) => error);";

TEST(PageBridge, AppOriginGetsTheFrozenApi)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const found = shell.run("main", std::string(kOutcome) + R"js(
const api = window.__ORVIX_DESKTOP__;
const descriptor = Object.getOwnPropertyDescriptor(window, "__ORVIX_DESKTOP__");
const info = await api.info();
try { window.__ORVIX_DESKTOP__ = {}; } catch (error) {}
try { api.backup.write = null; } catch (error) {}
try { api.shell.name = "Other"; } catch (error) {}
try { api.extra = 1; } catch (error) {}
return {
  keys: Object.keys(api),
  frozen: [api, api.shell, api.backup, api.mcp].every(Object.isFrozen),
  enumerable: descriptor.enumerable,
  writable: descriptor.writable,
  configurable: descriptor.configurable,
  contract: api.contract,
  shell: api.shell,
  info: JSON.stringify(info),
  unchanged: window.__ORVIX_DESKTOP__ === api && typeof api.backup.write === "function"
    && api.shell.name === "OrvixDesktop" && !("extra" in api),
  shellGlobal: typeof window.__ORVIX_SHELL__,
  otherCase: await outcome(window.__ORVIX_IPC__.invoke("Desktop_info")),
  unknown: await outcome(window.__ORVIX_IPC__.invoke("desktop_info ", {})),
  ipc: Object.keys(window.__ORVIX_IPC__),
  handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvixIpc)
};
)js");
    EXPECT_EQ(found["keys"], json({ "contract", "shell", "info", "backup", "mcp" }));
    EXPECT_EQ(found["frozen"], true);
    EXPECT_EQ(found["enumerable"], true);
    EXPECT_EQ(found["writable"], false);
    EXPECT_EQ(found["configurable"], false);
    EXPECT_EQ(found["contract"], 1);
    EXPECT_EQ(found["shell"],
        json({ { "name", "OrvixDesktop" }, { "version", orvix::build::kVersion }, { "os", "linux" },
            { "channel", "production" } }));
    EXPECT_EQ(found["info"], desktop_info_text("production", origin_of(kApp)));
    EXPECT_EQ(found["unchanged"], true);
    EXPECT_EQ(found["shellGlobal"], "undefined");
    EXPECT_EQ(found["otherCase"], "Command Desktop_info not allowed by ACL");
    EXPECT_EQ(found["unknown"], "Command desktop_info  not allowed by ACL");
    EXPECT_EQ(found["ipc"], json({ "invoke", "transformCallback" }));
    EXPECT_EQ(found["handler"], "undefined");
}

TEST(PageBridge, FramesHaveNoWayToTheBridgeOfTheirOwn)
{
    TestWebApp app(port_of(kApp));
    TestWebApp foreign(47804, "127.0.0.2");
    app.start();
    foreign.start();
    DrivenShell shell({});
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    // A same-origin frame is the app's own content: through the top window
    // it calls as the app does, but its own window has no bridge.
    auto const same_origin = shell.run("main", R"js(
const frame = document.createElement("iframe");
const loaded = new Promise((done) => frame.onload = done);
frame.src = "/page";
document.body.append(frame);
await loaded;
const inner = frame.contentWindow;
return {
  desktop: typeof inner.__ORVIX_DESKTOP__,
  ipc: typeof inner.__ORVIX_IPC__,
  shell: typeof inner.__ORVIX_SHELL__,
  handler: typeof (inner.webkit && inner.webkit.messageHandlers && inner.webkit.messageHandlers.orvixIpc),
  throughTop: (await inner.eval("top.__ORVIX_IPC__.invoke('desktop_info')")).contract
};
)js");
    EXPECT_EQ(same_origin,
        json({ { "desktop", "undefined" }, { "ipc", "undefined" }, { "shell", "undefined" }, { "handler", "undefined" },
            { "throughTop", 1 } }));

    EXPECT_EQ(shell.run("main", R"js(
const frame = document.createElement("iframe");
frame.src = "http://127.0.0.2:47804/attack";
document.body.append(frame);
return true;
)js"),
        json(true));
    auto const cross_origin = foreign.wait_for_report(30s);
    ASSERT_TRUE(cross_origin.has_value()) << "the cross-origin frame never reported";
    EXPECT_EQ(cross_origin.value_or(json()),
        json({ { "desktop", "undefined" }, { "ipc", "undefined" }, { "shell", "undefined" }, { "handler", "undefined" },
            { "top", "SecurityError" } }));
}

TEST(PageBridge, APageThatLeavesForTheAppIsNotAdmittedAsTheApp)
{
    // A foreign page (the navigation policy is off, as in development) sends
    // the window to the app and calls on in a loop while the app's answer is
    // on its way. Its calls are its own, whatever the window shows: none may
    // be admitted, before or after the app's document exists. The page is of
    // the app's site, so that the navigation stays in its web process, and
    // goes through a redirect, after which the view names the app.
    TestWebApp app(port_of(kApp));
    TestWebApp foreign(47805, "127.0.0.1");
    app.start();
    foreign.start();
    DrivenShell shell({ "ORVIX_PROBE_POLICY=off" });
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    std::string const hostile = "http://127.0.0.1:47805/page";
    ASSERT_EQ(shell.run("main", "location.href = " + quoted(hostile) + "; return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main", hostile)) << shell.standard_error();
    ASSERT_EQ(shell.run("main",
                  R"js(
const counts = { made: 0, admitted: 0, refused: 0 };
const fire = () => {
  counts.made++;
  window.__ORVIX_IPC__.invoke("desktop_info").then(() => {
    counts.admitted++;
    navigator.sendBeacon("/report", JSON.stringify({ admitted: true }));
  }, () => counts.refused++);
};
setInterval(() => { for (let i = 0; i < 20; i++) fire(); }, 5);
addEventListener("pagehide", () => navigator.sendBeacon("/report", JSON.stringify(counts)));
setTimeout(() => { location.href = )js"
                      + quoted("/redirect?to=" + kApp + "%3Fdelay") + R"js(; }, 50);
return true;
)js"),
        json(true));
    auto const report = foreign.wait_for_report(30s);
    ASSERT_TRUE(report.has_value()) << "the foreign page never reported";
    auto const counts = report.value_or(json());
    EXPECT_FALSE(counts.contains("admitted") && counts["admitted"] != 0) << counts;
    EXPECT_GT(counts.value("refused", 0), 100) << counts;
    ASSERT_TRUE(shows(shell, "main", kApp + "?delay")) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return (await window.__ORVIX_IPC__.invoke('desktop_info')).contract;"), json(1));
}

TEST(PageBridge, PrototypeSettersSeeNothingOfACall)
{
    // Setters on the prototypes that a call's parts could pass through see
    // nothing of the call, and the call arrives whole.
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    auto const found = shell.run("main", R"js(
// The setters record what they see as text: anything that sets an array
// element would run them again.
let seen = "";
for (let index = 0; index < 8; index++) {
  Object.defineProperty(Array.prototype, index, {
    set(value) { seen += "[" + String(this[0]).slice(0, 40) + "] "; },
    configurable: true
  });
}
const name = "p".repeat(70000);
const handle = window.__ORVIX_IPC__.transformCallback(() => {});
let result;
try {
  result = typeof await window.__ORVIX_IPC__.invoke("event_listen", { event: name, handler: handle });
} catch (error) {
  result = "refused: " + error;
}
for (let index = 0; index < 8; index++) {
  delete Array.prototype[index];
}
return { result, seen };
)js");
    EXPECT_EQ(found, json({ { "result", "number" }, { "seen", "" } }));
}

TEST(PageBridge, StagingTargetGetsTheApi)
{
    TestWebApp staging(port_of(kStaging));
    staging.start();
    DrivenShell shell({}, { "--staging" });
    ASSERT_TRUE(shows(shell, "main", kStaging)) << shell.standard_error();
    EXPECT_EQ(shell.run("main", "return JSON.stringify(await window.__ORVIX_DESKTOP__.info());"),
        json(desktop_info_text("staging", origin_of(kStaging))));
}

TEST(PageBridge, OtherOriginsAreRefusedByTheAccessRules)
{
    // Without the navigation policy a window can reach other origins; the
    // page bridge and the access rules must hold on their own.
    TestWebApp app(port_of(kApp));
    app.start();
    std::string const third = "http://localhost:" + std::to_string(port_of(kApp));
    {
        DrivenShell shell({ "ORVIX_PROBE_POLICY=off" });
        ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
        ASSERT_EQ(shell.run("main", "location.href = " + quoted(third + "/page") + "; return true;"), json(true));
        ASSERT_TRUE(shows(shell, "main", third + "/page")) << shell.standard_error();
        EXPECT_EQ(shell.run("main", std::string(kOutcome) + R"js(
return {
  desktop: typeof window.__ORVIX_DESKTOP__,
  shell: typeof window.__ORVIX_SHELL__,
  call: await outcome(window.__ORVIX_IPC__.invoke("desktop_info"))
};
)js"),
            json({ { "desktop", "undefined" }, { "shell", "undefined" },
                { "call", "Command desktop_info not allowed by ACL" } }));
    }
    {
        // A development target on an origin that the access rules do not
        // name: its page gets the API object, but none of its commands.
        DrivenShell shell({ "ORVIX_PROBE_TARGET=" + third + "/app" });
        ASSERT_TRUE(shows(shell, "main", third + "/app")) << shell.standard_error();
        EXPECT_EQ(shell.run("main",
                      std::string(kOutcome)
                          + "return [window.__ORVIX_DESKTOP__.contract, await "
                            "outcome(window.__ORVIX_DESKTOP__.info())];"),
            json({ json(1), json("Command desktop_info not allowed by ACL") }));
    }
}

TEST(PageBridge, McpRequestsReachTheSubscribedWindowOnly)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.run("main", R"js(
window.received = [];
window.unsubscribe = await window.__ORVIX_DESKTOP__.mcp.onRequest((request) => window.received.push(request));
return typeof window.unsubscribe;
)js"),
        json("function"));
    json const request { { "id", "mcpc-1" }, { "method", "tools/list" }, { "token", "t" }, { "body", { { "a", 1 } } } };
    EXPECT_EQ(shell.emit("main", kEvent, request), json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.received.length === 1", 10s));
    EXPECT_EQ(shell.run("main", "return window.received[0];"), request);

    // Another window's event does not reach this one; a window without a
    // subscription, or none of that label, is an error.
    ASSERT_EQ(shell.run("main", "window.open(" + quoted(kApp + "?second") + "); return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main-1", kApp + "?second")) << shell.standard_error();
    EXPECT_EQ(shell.emit("main-1", kEvent, request),
        json({ { "error", "no page of the window labelled main-1 listens for " + kEvent } }));
    EXPECT_EQ(shell.emit("nowhere", kEvent, request), json({ { "error", "no window labelled nowhere" } }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(shell.run("main", "return window.received.length;"), json(1));

    // Unsubscribing stops delivery, also when the page removed the listener registry.
    EXPECT_EQ(shell.run("main", "return await window.unsubscribe();"), json(nullptr));
    EXPECT_TRUE(shell.emit("main", kEvent, request).contains("error"));
    EXPECT_EQ(shell.run("main", R"js(
window.again = [];
const unsubscribe = await window.__ORVIX_DESKTOP__.mcp.onRequest((request) => window.again.push(request));
delete window.__ORVIX_IPC_LISTENERS__;
return [typeof window.__ORVIX_IPC_LISTENERS__, await unsubscribe()];
)js"),
        json({ json("undefined"), json(nullptr) }));
    EXPECT_TRUE(shell.emit("main", kEvent, request).contains("error"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(shell.run("main", "return [window.received.length, window.again.length];"), json({ 1, 0 }));
}

TEST(PageBridge, EventsGoToTheDocumentThatSubscribed)
{
    // The next document of the window does not get the events of the one
    // before, even with callbacks under the same handles; the one before,
    // back from the back-forward cache, gets them again and calls on.
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.run("main", R"js(
window.received = [];
await window.__ORVIX_DESKTOP__.mcp.onRequest((request) => window.received.push(request.id));
return true;
)js"),
        json(true));
    ASSERT_EQ(shell.run("main", "location.href = " + quoted(kApp + "?next") + "; return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main", kApp + "?next")) << shell.standard_error();
    ASSERT_EQ(shell.run("main", R"js(
window.stray = [];
for (let i = 0; i < 8; i++) {
  window.__ORVIX_IPC__.transformCallback((message) => window.stray.push(message));
}
return true;
)js"),
        json(true));
    json const request { { "id", "mcpc-1" }, { "method", "tools/list" }, { "token", "t" }, { "body", nullptr } };
    EXPECT_TRUE(shell.emit("main", kEvent, request).contains("error"));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(shell.run("main", "return window.stray;"), json::array());

    ASSERT_EQ(shell.run("main", "setTimeout(() => history.back(), 0); return true;"), json(true));
    ASSERT_TRUE(shows(shell, "main", kApp)) << shell.standard_error();
    ASSERT_EQ(shell.run("main", "return Array.isArray(window.received);"), json(true))
        << "the first document did not come back from the back-forward cache";
    EXPECT_EQ(shell.emit("main", kEvent, request), json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.received.length === 1", 10s));
    EXPECT_EQ(shell.run("main", "return (await window.__ORVIX_DESKTOP__.info()).contract;"), json(1));
}

TEST(PageBridge, LongStringArgumentsArriveWhole)
{
    // Long strings travel outside the arguments' text; an event name of 70,000
    // characters and more must come back to the page exactly.
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    std::string const name = std::string(70000, 'e') + "\u00e9\U0001F600";
    ASSERT_EQ(shell.run("main", R"js(
window.longReceived = [];
const handle = window.__ORVIX_IPC__.transformCallback((message) => window.longReceived.push(message.payload));
const name = "e".repeat(70000) + "\u00e9\u{1F600}";
return typeof await window.__ORVIX_IPC__.invoke("event_listen", { event: name, target: { kind: "Any" }, handler: handle });
)js"),
        json("number"));
    EXPECT_TRUE(shell.emit("main", name.substr(1), json(1)).contains("error"));
    EXPECT_EQ(shell.emit("main", name, json(2)), json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.longReceived.length > 0", 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(shell.run("main", "return window.longReceived;"), json({ 2 }));
}

TEST(PageBridge, StringsThatAreNotUnicodeAreRefusedWhereverTheSurrogateStands)
{
    // A lone surrogate is refused in short strings and in long ones, at
    // either end and where a long string is cut into pieces (the page
    // bridge's every 1,048,576 code units, the web process's every 65,536);
    // a pair across either cut is sound.
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    EXPECT_EQ(shell.run("main", R"js(
const x = (count) => "x".repeat(count);
const names = ["\ud800", x(70000) + "\ud800", "\udc00" + x(70000), x(65535) + "\ud83d" + x(10),
  x(65536) + "\ude00" + x(10), x(1048575) + "\ud83d" + x(10), x(1048576) + "\ude00" + x(10),
  x(65535) + "\ud83d\ude00" + x(10), x(1048575) + "\ud83d\ude00" + x(10), x(131071) + "\ud83d\ude00"];
const handle = window.__ORVIX_IPC__.transformCallback(() => {});
const outcomes = [];
for (const name of names) {
  try {
    outcomes.push(typeof await window.__ORVIX_IPC__.invoke("event_listen", { event: name, handler: handle }));
  } catch (error) {
    outcomes.push(String(error));
  }
}
return outcomes;
)js"),
        json({ "IPC message malformed", "IPC message malformed", "IPC message malformed", "IPC message malformed",
            "IPC message malformed", "IPC message malformed", "IPC message malformed", "number", "number", "number" }));
}

TEST(PageBridge, StringsKeepTheirNulCharacters)
{
    // A long string is not cut at U+0000, and a command name holding one is
    // refused rather than matched on the text before it.
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    std::string const name = std::string(70000, 'n') + std::string(1, '\0') + "tail";
    ASSERT_EQ(shell.run("main", R"js(
window.nulReceived = [];
const handle = window.__ORVIX_IPC__.transformCallback((message) => window.nulReceived.push(message.payload));
const name = "n".repeat(70000) + "\u0000tail";
return typeof await window.__ORVIX_IPC__.invoke("event_listen", { event: name, handler: handle });
)js"),
        json("number"));
    EXPECT_TRUE(shell.emit("main", std::string(70000, 'n'), json(1)).contains("error"));
    EXPECT_EQ(shell.emit("main", name, json(2)), json(true));
    EXPECT_TRUE(shell.wait_until("main", "window.nulReceived.length > 0", 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(shell.run("main", "return window.nulReceived;"), json({ 2 }));

    EXPECT_EQ(shell.run("main", R"js(
try {
    return await window.__ORVIX_IPC__.invoke("desktop_info\u0000x", {});
} catch (error) {
    return "refused: " + error;
}
)js"),
        json("refused: IPC message malformed"));
}

TEST(ShellWindow, AWindowWhoseWebProcessEndsReconnectsThroughTheLoader)
{
    AppInShell running;
    ASSERT_TRUE(running.ready()) << running.shell.standard_error();
    auto& shell = running.shell;
    ASSERT_EQ(shell.run("main", "window.beforeTheEnd = true; return true;"), json(true));

    // The window's web process is killed, as the kernel does when memory runs out.
    ASSERT_EQ(std::system("pkill -KILL -f '[W]ebKitWebProcess'"), 0) << "no web process to kill";
    EXPECT_TRUE(shell.wait_until("main",
        "location.href === " + quoted(kApp)
            + " && document.readyState === 'complete' && window.beforeTheEnd === undefined"
              " && typeof window.__ORVIX_DESKTOP__ === 'object'",
        30s))
        << "the window did not come back to the app: " << shell.run("main", "return location.href;");
}

} // namespace
