#pragma once

// WebKitGTK parents a hidden GtkTextView to every web view, whose key
// bindings it reads for editing, and never unparents it: after the view is
// destroyed, the text view keeps the reference its parent took (and a pointer
// to the finalised view), so its buffer, layout and styles, about 20 KiB,
// stay behind for every window ever closed. Main thread only.

#include <webkit2/webkit2.h>

namespace orvix::platform {

// The hidden text view of a new view (the view lists it among its internal
// children), or null for a WebKit without one.
GtkWidget* key_binding_view_of(WebKitWebView* view);

// Call on a new view: takes a reference to the hidden text view and, when
// the view is destroyed, unparents it unless WebKit has done so itself. Our
// reference goes with the handler, when the view is disposed. Does nothing
// for a WebKit without one.
void unparent_key_binding_view_on_destroy(WebKitWebView* view);

} // namespace orvix::platform
