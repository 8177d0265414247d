#pragma once

// The page bridge's side in the web process: gives each new top-level
// document of a shell window its page bridge, with functions that belong to
// that document alone; numbers the document and tells the window; carries
// the document's calls to the window as user messages, with its number and
// URL, and their replies back; and hands it the host's events meant for it.
// Sub-frames get nothing.
//
// Threads: WebKit calls everything here on the web process's main thread.
// A page's channel ends with its WebKitWebPage; the functions given to its
// documents share it, and refuse once the page or their document is gone.

#include <string>
#include <webkit2/webkit-web-extension.h>

namespace orvix::web_process {

// Gives the top-level documents of every page of the process the page
// bridge from now on; once, before the first page exists.
void install_page_channels(WebKitWebExtension* extension);

// The URL of the context's document, read through the names the page has not
// had a chance to change when called before any of its scripts runs.
std::string document_url(JSCContext* context);

} // namespace orvix::web_process
