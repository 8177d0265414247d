// Called by the web-process extension in the app's top-level document, before
// the document's own scripts, with one function: announce(url). A download
// that a link's "download" attribute starts reaches the shell without a word
// of the document that clicked the link, and the shell lets it through only
// when this document announced it. So every activation of a download link
// here is announced first: a click of the user's or a script's on a link in
// the document, and a script's click() or dispatched click on a link
// anywhere, in the document or not. Frames are not watched: their downloads
// are never announced, so never let through.
(function (announce) {
  "use strict";
  var call = Function.prototype.call;
  var apply = call.bind(Function.prototype.apply);
  var closest = call.bind(Element.prototype.closest);
  var composedPath = call.bind(Event.prototype.composedPath);
  var typeOf = call.bind(Object.getOwnPropertyDescriptor(Event.prototype, "type").get);
  var anchorHref = call.bind(Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, "href").get);
  var areaHref = call.bind(Object.getOwnPropertyDescriptor(HTMLAreaElement.prototype, "href").get);
  var defineProperty = Object.defineProperty;
  var ElementConstructor = Element;
  var EventConstructor = Event;
  var AnchorConstructor = HTMLAnchorElement;

  function announceLink(target) {
    if (!(target instanceof ElementConstructor)) {
      return;
    }
    var link = closest(target, "a[download], area[download]");
    if (link === null) {
      return;
    }
    var href = link instanceof AnchorConstructor ? anchorHref(link) : areaHref(link);
    if (href !== "") {
      announce(href);
    }
  }

  // Clicks that reach the window: the user's, and those dispatched on links
  // in the document. The innermost node of the path sees into open shadow trees.
  window.addEventListener("click", function (event) {
    announceLink(composedPath(event)[0]);
  }, true);

  // Clicks by script, which may be on links outside the document.
  var click = HTMLElement.prototype.click;
  defineProperty(HTMLElement.prototype, "click", {
    value: function click_() {
      announceLink(this);
      return apply(click, this, arguments);
    },
    writable: true,
    enumerable: true,
    configurable: true
  });
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  defineProperty(EventTarget.prototype, "dispatchEvent", {
    value: function dispatchEvent_(event) {
      if (event instanceof EventConstructor && typeOf(event) === "click") {
        announceLink(this);
      }
      return apply(dispatchEvent, this, arguments);
    },
    writable: true,
    enumerable: true,
    configurable: true
  });
});
