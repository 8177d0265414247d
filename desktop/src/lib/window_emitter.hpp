#pragma once

// The MCP bridge's way to the page: hands each relayed request to the window
// that started the bridge, as a host event for the page's subscription.
// Called on the bridge's connection threads; it only posts to the main
// thread and never waits. Holds the application by reference: the bridge,
// which holds the emitter, is stopped before the application ends.

#include "core/src/mcp/host/bridge_emitter.hpp"
#include "desktop/src/platform/application.hpp"

#include <string>

namespace orvix::desktop {

class WindowEmitter final : public mcp::host::BridgeEmitter {
public:
    WindowEmitter(platform::Application& app, std::string label)
        : m_app(app)
        , m_label(std::move(label))
    {
    }

    // False when the window is gone or no document of it listens for the event.
    bool emit_request(std::string_view event_name, nlohmann::json const& payload) override
    {
        return m_app.emit_to(m_label, std::string(event_name), payload).has_value();
    }

private:
    platform::Application& m_app;
    std::string const m_label;
};

} // namespace orvix::desktop
