// The page channel, given to every top-level document of a shell
// window by the shell's web-process extension as the document's window
// object is made, before any script of the page or of the shell runs. The
// extension evaluates this file to a function and calls it with:
//   send(id, command, argsText, longStrings...)  carries one call to the host
//     (argsText is null when the arguments are raw bytes; each long string
//     it is given as a list of its pieces), or throws the text of its
//     refusal; the host's answer comes back through settle;
//   announce(deliver, settle, enter)  tells the host that this document is
//     its window's current one, and gives the extension the functions that
//     take host events and answers, and the one through which every answer
//     and event enters the page;
//   longStringMark  the member name that marks long strings in the
//     arguments' text;
//   longStringLength  the length from which strings travel as long strings.
// These functions belong to this document alone and stay inside this
// function; the host learns which document calls from the extension, never
// from anything a page could write.
//
// The document gets __ORVIX_IPC__: invoke(command, args), a promise of the
// host's reply, and transformCallback(fn), a handle by which the host calls
// fn; and __ORVIX_IPC_LISTENERS__, whose unregisterListener forgets a
// subscription's callback.
(function (send, announce, longStringMark, longStringLength) {
  "use strict";

  // Taken now, before any script of the page could replace them.
  var apply = Reflect.apply;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var keys = Object.keys;
  var ArrayBufferConstructor = ArrayBuffer;
  var isView = ArrayBuffer.isView;
  var freeze = Object.freeze;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var PromiseConstructor = Promise;
  var then = Promise.prototype.then;
  var reject = Promise.reject.bind(Promise);
  var addEventListener = EventTarget.prototype.addEventListener;
  var dispatchEvent = EventTarget.prototype.dispatchEvent;
  var EventTargetConstructor = EventTarget;
  var EventConstructor = Event;
  var toText = String;
  var slice = String.prototype.slice;
  var charCodeAt = String.prototype.charCodeAt;
  var reportError = typeof window.reportError === "function" ? window.reportError : null;

  // Strings of longStringLength and more travel outside the JSON texts of
  // arguments and replies instead of in them, so that neither side has to
  // escape or scan them: in the text, each is an object whose one member,
  // named by the mark, gives its place in the list of long strings. The mark only has
  // to be a name that no data uses by chance. They go as pieces of
  // pieceLength code units, never cut inside a surrogate pair: the extension
  // reads a string's characters a piece at a time.
  var pieceLength = 1048576;

  var callbacks = create(null);
  var nextCallback = 1;
  // The calls on their way to the host by number: [resolve, reject].
  var pending = create(null);
  var nextCall = 1;
  // Event name, then event id, then callback handle.
  var subscriptions = create(null);

  function plain(error) {
    return error !== null && typeof error === "object" && "message" in error ? error.message : error;
  }

  // Sets an element as the array's own, so that no setter a page put on
  // Array.prototype sees a call's parts.
  function put(list, index, value) {
    defineProperty(list, index, { value: value, writable: true, enumerable: true, configurable: true });
  }

  // A reply value with its long strings put back.
  function restore(text, longStrings) {
    if (longStrings === undefined) {
      return parse(text);
    }
    return parse(text, function (name, value) {
      if (value !== null && typeof value === "object" && typeof value[longStringMark] === "number"
          && keys(value).length === 1) {
        return longStrings[value[longStringMark]];
      }
      return value;
    });
  }

  // The text as a list of pieces of at most pieceLength code units.
  function pieces(text) {
    var list = [];
    for (var start = 0; start < text.length;) {
      var end = start + pieceLength;
      if (end >= text.length) {
        end = text.length;
      } else if ((apply(charCodeAt, text, [end - 1]) & 0xFC00) === 0xD800) {
        end--;
      }
      put(list, list.length, apply(slice, text, [start, end]));
      start = end;
    }
    return list;
  }

  function invoke(command, args) {
    var id = nextCall++;
    var parts = [id, toText(command), "null"];
    // An ArrayBuffer or a typed array is a bytes payload, which has no keys.
    var bytes = args instanceof ArrayBufferConstructor || isView(args);
    try {
      if (bytes) {
        parts[2] = null;
      } else {
        var argsText = stringify(args === undefined ? {} : args, function (name, value) {
          if (typeof value === "string" && value.length >= longStringLength) {
            var mark = create(null);
            put(mark, longStringMark, parts.length - 3);
            put(parts, parts.length, pieces(value));
            return mark;
          }
          return value;
        });
        if (argsText !== undefined) {
          parts[2] = argsText;
        }
      }
    } catch (error) {
      return reject(toText(plain(error)));
    }
    var reply = new PromiseConstructor(function (resolve, refuse) {
      pending[id] = [resolve, refuse];
      try {
        apply(send, undefined, parts);
      } catch (refusal) {
        delete pending[id];
        refuse(toText(refusal));
      }
    });
    if (command === "event_listen" && args !== null && typeof args === "object") {
      var event = args.event;
      var handler = args.handler;
      reply = apply(then, reply, [function (eventId) {
        var forEvent = subscriptions[event] || (subscriptions[event] = create(null));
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

  function unregisterListener(event, eventId) {
    var forEvent = subscriptions[event];
    if (forEvent && eventId in forEvent) {
      delete callbacks[forEvent[eventId]];
      delete forEvent[eventId];
    }
  }

  // Host events for this document: [handle, message] pairs. One callback
  // that throws does not keep the others from theirs.
  function deliver(text) {
    var events = parse(text);
    for (var i = 0; i < events.length; i++) {
      var callback = callbacks[events[i][0]];
      if (typeof callback !== "function") {
        continue;
      }
      try {
        callback(events[i][1]);
      } catch (error) {
        if (reportError) {
          reportError(error);
        }
      }
    }
  }

  // The host's answer to call id: the reply's JSON text and the strings that
  // came as long strings, or the text of the refusal.
  function settle(id, succeeded, text, longStrings) {
    var call = pending[id];
    if (call === undefined) {
      return;
    }
    delete pending[id];
    if (!succeeded) {
      call[1](text);
      return;
    }
    try {
      call[0](restore(text, longStrings));
    } catch (error) {
      call[1](toText(plain(error)));
    }
  }

  // Answers and events enter the page as the listener of an event of a
  // target of our own: after an event, the browser runs the promise
  // reactions it led to at once, where after a plain call from the
  // extension they would wait for the browser's next task.
  var entry = new EventTargetConstructor();
  var entering = null;
  apply(addEventListener, entry, ["enter", function () {
    var job = entering;
    entering = null;
    job[0](job[1], job[2], job[3], job[4]);
  }]);
  function enter(callback, first, second, third, fourth) {
    entering = [callback, first, second, third, fourth];
    apply(dispatchEvent, entry, [new EventConstructor("enter")]);
  }

  defineProperty(window, "__ORVIX_IPC__", {
    value: freeze({ invoke: invoke, transformCallback: transformCallback }),
    enumerable: false,
    writable: false,
    configurable: false
  });
  // A page may remove the registry; unsubscribing then only tells the host.
  defineProperty(window, "__ORVIX_IPC_LISTENERS__", {
    value: freeze({ unregisterListener: unregisterListener }),
    enumerable: false,
    writable: false,
    configurable: true
  });

  announce(deliver, settle, enter);
  // A document that comes back from the back-forward cache is the current
  // one again; only the browser's own event says so.
  apply(addEventListener, window, ["pageshow", function (event) {
    if (event.isTrusted && event.persisted) {
      announce(deliver, settle, enter);
    }
  }, true]);
});
