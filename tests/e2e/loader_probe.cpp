// A test program for the real-window tests: assembles the shell as start-up
// does, opens the first window and then drives it from a second thread.
//   loader_probe loader     waits on the offline loader page, checks its global
//                           and its policy, and prints what it found as JSON
//   loader_probe reconnect  waits for the app page, sends the window back to
//                           the loader, and ends once it is on the app again
//   loader_probe drive      reads lines of {"window": label, "script": body}
//                           from its standard input, runs each body as an
//                           async function in that window, and answers each
//                           with a line {"value": result} or {"error": text},
//                           waiting for the script no longer than its
//                           "seconds" (if given) or kScriptTimeLimit;
//                           ends when its input does; a line
//                           {"emit": {"window", "event", "payload"}} sends
//                           a host event to a window instead, and a line
//                           {"close": label} closes that window as its user does
//                           and {"present": label} brings it forward with the focus;
//                           {"snapshot": label, "path": file} saves WebKit's image
//                           of its page as PNG and answers with its size, and
//                           {"screen_windows": true} answers with the process's
//                           windows on screen, [{"number", "title", "label", "over", "focused"}]
//   Arguments after the mode are the shell's own. ORVIX_PROBE_TARGET puts the
//   windows on another target; ORVIX_PROBE_POLICY=off runs them without the
//   navigation policy.

#include "core/src/build_config.hpp"
#include "core/src/mcp/host/mcp_bridge_state.hpp"
#include "desktop/src/lib/app_config.hpp"
#include "desktop/src/lib/run.hpp"
#include "desktop/src/lib/shell_state.hpp"
#include "desktop/src/lib/window.hpp"
#include "desktop/src/platform/application.hpp"
#include "desktop/src/platform/display.hpp"
#include "desktop/src/platform/process.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orvix::platform::Application;

// How long a script may take before the probe answers with an error: inside
// the minute for which the tests wait for an answer, so that every command
// is answered and answers never fall out of step with their commands.
constexpr std::chrono::seconds kScriptTimeLimit = 45s;
// A poll of a condition asks again rather than wait long for one answer.
constexpr std::chrono::seconds kPollTimeLimit = 5s;

constexpr char const* kChecks = R"js(
const shell = window.__ORVIX_SHELL__;
const descriptor = Object.getOwnPropertyDescriptor(window, "__ORVIX_SHELL__");
try { window.__ORVIX_SHELL__ = { target: "http://evil.example/" }; } catch (error) {}
try { shell.target = "http://evil.example/"; } catch (error) {}
window.inlineRan = false;
const script = document.createElement("script");
script.textContent = "window.inlineRan = true;";
document.body.appendChild(script);
let foreign = "allowed";
try {
  await fetch("http://127.0.0.1:47803/foreign", { mode: "no-cors", cache: "no-store" });
} catch (error) {
  foreign = "refused";
}
return {
  names: Object.getOwnPropertyNames(shell),
  frozen: Object.isFrozen(shell),
  writable: descriptor.writable,
  configurable: descriptor.configurable,
  enumerable: descriptor.enumerable,
  unchanged: window.__ORVIX_SHELL__ === shell && shell.target !== "http://evil.example/",
  target: shell.target,
  origin: shell.origin,
  channel: shell.channel,
  desktop: typeof window.__ORVIX_DESKTOP__,
  inlineRan: window.inlineRan,
  foreign: foreign,
  offlineShown: !document.getElementById("offline").hidden,
  focused: document.activeElement === document.getElementById("retry"),
  lang: document.documentElement.lang,
  dir: document.documentElement.dir,
  heading: document.getElementById("heading").textContent,
  retry: document.getElementById("retry").textContent
};
)js";

// Waits until the window's page satisfies the condition (a script returning true).
bool wait_for(Application& app, std::string const& condition, std::chrono::seconds timeout)
{
    auto const end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (app.run_script("main", "return Boolean(" + condition + ");", kPollTimeLimit) == "true") {
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

void answer(nlohmann::json const& answer_json) { std::cout << answer_json.dump() << '\n' << std::flush; }

void serve_scripts(Application& app)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        auto const command = nlohmann::json::parse(line, nullptr, false);
        if (command.is_object() && command.contains("present") && command["present"].is_string()) {
            // As a user who picks the window in the desktop's window list.
            answer({ { "value", app.present(command["present"].get<std::string>(), Application::Activation::User) } });
            continue;
        }
        if (command.is_object() && command.contains("snapshot") && command["snapshot"].is_string()
            && command["path"].is_string()) {
            auto const size
                = app.save_snapshot(command["snapshot"].get<std::string>(), command["path"].get<std::string>());
            answer(size ? nlohmann::json({ { "value", { { "width", size->width }, { "height", size->height } } } })
                        : nlohmann::json({ { "error", size.error() } }));
            continue;
        }
        if (command.is_object() && command.contains("screen_windows")) {
            auto const windows = app.screen_windows();
            auto listed = nlohmann::json::array();
            for (auto const& window : windows.value_or(std::vector<Application::ScreenWindow> {})) {
                listed.push_back({ { "number", window.number }, { "title", window.title }, { "label", window.label },
                    { "over", window.over }, { "focused", window.focused } });
            }
            answer(
                windows ? nlohmann::json({ { "value", listed } }) : nlohmann::json({ { "error", windows.error() } }));
            continue;
        }
        if (command.is_object() && command.contains("close") && command["close"].is_string()) {
            app.close_window(command["close"].get<std::string>());
            answer({ { "value", true } });
            continue;
        }
        if (command.is_object() && command.contains("emit") && command["emit"].is_object()) {
            auto const& emit = command["emit"];
            auto const sent = app.emit_to(
                emit.value("window", ""), emit.value("event", ""), emit.value("payload", nlohmann::json()));
            answer(sent ? nlohmann::json({ { "value", true } }) : nlohmann::json({ { "error", sent.error() } }));
            continue;
        }
        if (!command.is_object() || !command["window"].is_string() || !command["script"].is_string()) {
            answer({ { "error", "a command is {window, script} or {emit: {window, event, payload}}" } });
            continue;
        }
        auto const seconds = command.value("seconds", nlohmann::json());
        auto const time_limit
            = seconds.is_number_unsigned() ? std::chrono::seconds(seconds.get<unsigned>()) : kScriptTimeLimit;
        auto const result
            = app.run_script(command["window"].get<std::string>(), command["script"].get<std::string>(), time_limit);
        if (result) {
            // A script that returns nothing has no JSON; it reads as null.
            std::cout << R"({"value":)" << (*result == "undefined" ? "null" : *result) << "}" << '\n' << std::flush;
        } else {
            answer({ { "error", result.error() } });
        }
    }
}

void drive(Application& app, std::string const& mode)
{
    if (mode == "drive") {
        serve_scripts(app);
        app.quit();
        return;
    }
    std::string const target(orvix::build::kProductionUrl);
    if (mode == "loader") {
        if (!wait_for(app,
                "location.href === 'shell://localhost/index.html' && !document.getElementById('offline').hidden",
                30s)) {
            std::puts(R"({"error":"the offline loader page never showed"})");
        } else {
            auto const result = app.run_script("main", kChecks, kScriptTimeLimit);
            std::puts(result ? result->c_str() : (R"({"error":")" + result.error() + R"("})").c_str());
        }
    } else if (mode == "reconnect") {
        if (wait_for(app, "location.href === '" + target + "' && document.readyState === 'complete'", 30s)) {
            orvix::desktop::go_to_loader(app, "main");
            std::this_thread::sleep_for(500ms);
            bool const back = wait_for(app, "location.href === '" + target + "'", 30s);
            std::puts(back ? R"({"back":true})" : R"({"back":false})");
        } else {
            std::puts(R"({"error":"the app page never loaded"})");
        }
    }
    std::fflush(stdout);
    app.quit();
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "loader";
    // The shell's own arguments follow the mode, such as --staging.
    std::vector<std::string> arguments { "orvix" };
    for (int i = 2; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    auto target
        = orvix::navigation::ShellTarget::resolve(arguments, std::nullopt, std::nullopt, orvix::build::kBuildKind);
    if (!target) {
        return 2;
    }
    // A test may put the windows on an origin that the access rules do not
    // know, and may run them without the navigation policy so that they can
    // be sent to any page.
    if (auto const other = orvix::platform::environment_variable("ORVIX_PROBE_TARGET")) {
        auto url = orvix::url::Url::parse(*other);
        if (!url) {
            return 2;
        }
        target->url = std::move(*url);
        target->channel = orvix::navigation::Channel::Dev;
    }
    auto options = orvix::desktop::application_options(*target, arguments);
    if (orvix::platform::environment_variable("ORVIX_PROBE_POLICY") == "off") {
        options.navigation_target.reset();
    }
    // Named as the shell is, so that its windows carry the shell's class.
    if (!orvix::platform::open_display(std::string(orvix::desktop::kProgramName))) {
        return 101;
    }
    Application app(std::move(options));
    orvix::desktop::manage_shell_states(app, std::move(*target));
    std::thread driver;
    auto const result = app.run([&](Application& application) -> std::expected<void, std::string> {
        if (auto opened = orvix::desktop::set_up_shell(application); !opened) {
            return std::unexpected(opened.error());
        }
        driver = std::thread([&application, mode] { drive(application, mode); });
        return {};
    });
    orvix::desktop::stop_shell_work(app);
    if (driver.joinable()) {
        driver.join();
    }
    return result ? 0 : 101;
}
