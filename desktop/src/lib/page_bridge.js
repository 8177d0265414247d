// The page bridge script: runs in the top-level document of every page a
// shell window loads, before the page's own scripts, with the shell
// configuration spliced in for the placeholder below. The loader pages on the
// embedded-asset origin learn their target; the web app, on exactly the
// origin the shell was started for, gets the native API (contract 1); every
// other page gets nothing.
(function () {
  "use strict";

  var cfg = __ORVIX_SHELL_CONFIG__;
  var here = window.location.origin;

  function defineGlobal(name, value, enumerable) {
    Object.defineProperty(window, name, {
      value: value,
      enumerable: enumerable,
      writable: false,
      configurable: false
    });
  }

  // The loader and offline pages: where to go, and nothing else.
  if (cfg.bundledOrigins.indexOf(here) !== -1) {
    defineGlobal("__ORVIX_SHELL__", Object.freeze({
      target: cfg.target,
      origin: cfg.origin,
      channel: cfg.channel
    }), false);
    return;
  }

  if (here !== cfg.origin) {
    return;
  }

  // The page channel: command invocation and host callbacks.
  var ipc = window.__ORVIX_IPC__;
  if (!ipc || typeof ipc.invoke !== "function") {
    return;
  }

  function invoke(command, args) {
    return ipc.invoke(command, args || {});
  }

  function listen(event, callback) {
    var handle = ipc.transformCallback(function (message) {
      callback(message.payload);
    });
    return invoke("event_listen", { event: event, target: { kind: "Any" }, handler: handle })
      .then(function (eventId) {
        return function unlisten() {
          var listeners = window.__ORVIX_IPC_LISTENERS__;
          if (listeners && typeof listeners.unregisterListener === "function") {
            listeners.unregisterListener(event, eventId);
          }
          return invoke("event_unlisten", { event: event, eventId: eventId });
        };
      });
  }

  var api = Object.freeze({
    contract: 1,
    shell: Object.freeze({
      name: "OrvixDesktop",
      version: cfg.version,
      os: cfg.os,
      channel: cfg.channel
    }),
    info: function () {
      return invoke("desktop_info");
    },
    backup: Object.freeze({
      directory: function () {
        return invoke("backup_directory");
      },
      write: function (name, contents) {
        return invoke("backup_write", { name: name, contents: contents });
      },
      list: function () {
        return invoke("backup_list");
      },
      read: function (name) {
        return invoke("backup_read", { name: name });
      }
    }),
    mcp: Object.freeze({
      status: function () {
        return invoke("mcp_status");
      },
      start: function (options) {
        return invoke("mcp_bridge_start", {
          token: options.token,
          port: options.port,
          writeMode: options.writeMode
        });
      },
      stop: function () {
        return invoke("mcp_bridge_stop");
      },
      respond: function (id, httpStatus, body) {
        return invoke("mcp_bridge_respond", { id: id, httpStatus: httpStatus, body: body });
      },
      onRequest: function (callback) {
        return listen(cfg.mcpEvent, callback);
      }
    })
  });

  defineGlobal("__ORVIX_DESKTOP__", api, true);
})();
