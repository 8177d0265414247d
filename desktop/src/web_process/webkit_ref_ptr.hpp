#pragma once

// The typed references of WebKit's types in the web process, beside those of
// GLib that g_ref_ptr.hpp names.

#include "desktop/src/platform/g_ref_ptr.hpp"

#include <webkit2/webkit-web-extension.h>

namespace orvix::platform {

template <> struct GRefTraits<WebKitUserMessage> : GObjectRefTraits<WebKitUserMessage> { };

} // namespace orvix::platform
