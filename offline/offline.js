// The loader: goes to the window's target, replacing itself; while the
// target does not answer it shows the offline message and keeps trying. It only ever navigates to the app's own origins or a local
// development server, whatever it is told.
(function () {
  "use strict";

  // Filled in by the build from its one definition of the app URLs.
  var PRODUCTION = "@ORVIX_PRODUCTION_URL@";
  var ALLOWED = ["@ORVIX_PRODUCTION_ORIGIN@", "@ORVIX_STAGING_ORIGIN@"];
  // What the shell dispatches at this window when the target did not answer.
  var UNREACHABLE = "@ORVIX_UNREACHABLE_EVENT@";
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

  // The probe is the navigation to the target itself. The shell watches it:
  // any answer of the target's origin, whatever its status and headers, takes
  // the window there; when the host name does not resolve, the connection is
  // refused or unreachable, TLS fails, or no answer comes within the shell's
  // time limit, this page stays and hears UNREACHABLE. (A probe made from
  // here with fetch could not tell a response that the target's headers keep
  // from this origin, such as Cross-Origin-Resource-Policy, from a failure.)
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
    window.location.replace(target);
  }

  window.addEventListener(UNREACHABLE, function () {
    busy = false;
    show(true);
    timer = setTimeout(probe, RETRY_MS);
  });

  retry.addEventListener("click", probe);
  window.addEventListener("online", probe);
  probe();
})();
