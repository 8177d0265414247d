// The loader: checks that the window's target answers, then replaces itself
// with it; while the target is down it shows the offline message and keeps
// trying. It only ever navigates to the app's own origins or a local
// development server, whatever it is told.
(function () {
  "use strict";

  // Filled in by the build from its one definition of the app URLs.
  var PRODUCTION = "@ORVIX_PRODUCTION_URL@";
  var ALLOWED = ["@ORVIX_PRODUCTION_ORIGIN@", "@ORVIX_STAGING_ORIGIN@"];
  var PROBE_TIMEOUT_MS = 8000;
  var RETRY_MS = 15000;

  var ARABIC = {
    heading: "أنت غير متصل بالإنترنت",
    description: "تحقق من اتصالك. ستتم إعادة الاتصال تلقائيا، أو يمكنك المحاولة الآن.",
    retry: "إعادة المحاولة"
  };

  function isLocalDev(url) {
    return url.protocol === "http:" && (url.hostname === "localhost" || url.hostname === "127.0.0.1");
  }

  function safeTarget() {
    var shell = window.__ORVIX_SHELL__;
    var raw = shell && shell.target ? shell.target : PRODUCTION;
    var url;
    try {
      url = new URL(raw);
    } catch (error) {
      return PRODUCTION;
    }
    if (ALLOWED.indexOf(url.origin) !== -1) {
      return url.href;
    }
    if (isLocalDev(url)) {
      return url.href;
    }
    return PRODUCTION;
  }

  var target = safeTarget();
  var spinner = document.getElementById("spinner");
  var offline = document.getElementById("offline");
  var retry = document.getElementById("retry");
  var timer = null;
  var busy = false;

  var language = (navigator.language || "").toLowerCase();
  if (language.indexOf("ar") === 0) {
    document.documentElement.lang = "ar";
    document.documentElement.dir = "rtl";
    document.getElementById("heading").textContent = ARABIC.heading;
    document.getElementById("description").textContent = ARABIC.description;
    retry.textContent = ARABIC.retry;
  }

  function show(isOffline) {
    spinner.hidden = isOffline;
    offline.hidden = !isOffline;
    if (isOffline) {
      retry.focus();
    }
  }

  function probe() {
    if (busy) {
      return;
    }
    busy = true;
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    show(false);

    var controller = new AbortController();
    var abortTimer = setTimeout(function () {
      controller.abort();
    }, PROBE_TIMEOUT_MS);

    // In no-cors mode any answer at all, whatever its status, means the
    // origin is up; only a network failure, a refusal or the abort do not.
    fetch(target, { method: "GET", mode: "no-cors", cache: "no-store", signal: controller.signal })
      .then(function () {
        clearTimeout(abortTimer);
        window.location.replace(target);
      }, function () {
        clearTimeout(abortTimer);
        busy = false;
        show(true);
        timer = setTimeout(probe, RETRY_MS);
      });
  }

  retry.addEventListener("click", probe);
  window.addEventListener("online", probe);
  probe();
})();
