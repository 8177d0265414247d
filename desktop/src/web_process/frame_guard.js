// Called by the web-process extension in every document that is not the app's
// top-level document (frames of any origin, and top-level documents of other
// origins), before the document's own scripts. WebKit's request to read the
// clipboard does not say which document asked, and the shell grants it while
// the window's top-level document is the app: so no other document may ask.
// The Async Clipboard API's readers go, and execCommand refuses "paste";
// writing to the clipboard, and the user's own pastes, stay as they are.
(function () {
  "use strict";
  if (typeof Clipboard === "function") {
    delete Clipboard.prototype.read;
    delete Clipboard.prototype.readText;
  }
  var execCommand = Document.prototype.execCommand;
  var apply = Function.prototype.call.bind(Function.prototype.apply);
  var lower = Function.prototype.call.bind(String.prototype.toLowerCase);
  Object.defineProperty(Document.prototype, "execCommand", {
    value: function execCommand_(command) {
      if (lower(String(command)) === "paste") {
        return false;
      }
      return apply(execCommand, this, arguments);
    },
    writable: true,
    enumerable: true,
    configurable: true
  });
});
