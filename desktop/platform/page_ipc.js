// The platform's page bridge: runs in the top-level document of every page
// of a shell window, at document start, after the prototype freeze and
// before the page bridge script. It offers invoke(command, args), a promise
// of the host's reply, and transformCallback(fn), a handle by which the host
// calls fn; the listener registry forgets a subscription's callback. The
// view's key is spliced in for the placeholder below and stays inside this
// function: frames and page scripts that post to the handler without it are
// not heard.
(function () {
  "use strict";

  var key = __ORVIX_IPC_KEY__;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.orvixIpc;
  if (!channel || typeof channel.postMessage !== "function") {
    return;
  }

  // Taken now, before any script of the page could replace them.
  var apply = Reflect.apply;
  var postMessage = channel.postMessage;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var then = Promise.prototype.then;
  var reject = Promise.reject.bind(Promise);
  var toText = String;

  // Strings this long travel beside the arguments' JSON text instead of in
  // it, so that neither side has to escape or scan them: in the text, each
  // is an object whose one member, named by the key, gives its place in the
  // message. No page knows the key, so no page can write such an object.
  var besideLength = 65536;

  var callbacks = Object.create(null);
  var nextCallback = 1;
  // Event name, then event id, then callback handle.
  var subscriptions = Object.create(null);

  function plain(error) {
    // The host's rejection arrives as an Error; the page gets its text.
    return error !== null && typeof error === "object" && "message" in error ? error.message : error;
  }

  function invoke(command, args) {
    var message = [key, toText(command), "null"];
    try {
      var argsText = stringify(args === undefined ? {} : args, function (name, value) {
        if (typeof value === "string" && value.length >= besideLength) {
          var mark = {};
          mark[key] = message.length;
          message[message.length] = value;
          return mark;
        }
        return value;
      });
      if (argsText !== undefined) {
        message[2] = argsText;
      }
    } catch (error) {
      return reject(toText(plain(error)));
    }
    var reply = apply(then, apply(postMessage, channel, [message]), [
      function (text) { return parse(text); },
      function (error) { throw plain(error); }
    ]);
    if (command === "event_listen" && args !== null && typeof args === "object") {
      var event = args.event;
      var handler = args.handler;
      reply = apply(then, reply, [function (eventId) {
        var forEvent = subscriptions[event] || (subscriptions[event] = Object.create(null));
        forEvent[eventId] = handler;
        return eventId;
      }]);
    }
    return reply;
  }

  function transformCallback(callback) {
    var handle = nextCallback++;
    callbacks[handle] = callback;
    return handle;
  }

  // Called by the host with an event message.
  function runCallback(handle, message) {
    var callback = callbacks[handle];
    if (typeof callback === "function") {
      callback(message);
    }
  }

  function unregisterListener(event, eventId) {
    var forEvent = subscriptions[event];
    if (forEvent && eventId in forEvent) {
      delete callbacks[forEvent[eventId]];
      delete forEvent[eventId];
    }
  }

  Object.defineProperty(window, "__ORVIX_IPC__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      runCallback: runCallback
    }),
    enumerable: false,
    writable: false,
    configurable: false
  });
  // A page may remove the registry; unsubscribing then only tells the host.
  Object.defineProperty(window, "__ORVIX_IPC_LISTENERS__", {
    value: Object.freeze({ unregisterListener: unregisterListener }),
    enumerable: false,
    writable: false,
    configurable: true
  });
})();
