// The page's service worker (service_worker.js), which keeps the page's files for playing
// offline, registered once the game's first frame is shown; and the worker's word that an
// install failed (a missing file, a file the host changed), said once on the console with the
// file and the reason: the page plays online.
//
// That is all the page does for it. A new version's worker takes over by itself, and the page
// never reloads: a tab goes on with the files its index.html named, each named by its contents,
// and the next visit shows the new version. docs/offline.md says why.
"use strict";

(function () {
  if (!("serviceWorker" in navigator)) {
    return;
  }
  var workers = navigator.serviceWorker;
  var said = false;
  workers.addEventListener("message", function (event) {
    var message = event.data && event.data.vexilorOffline;
    if (message && !said) {
      said = true;
      console.warn(message);
    }
  });
  if (workers.startMessages) {
    workers.startMessages();
  }
  function register() {
    workers.register("service_worker.js").catch(function () {
      // No worker (a private window, a page opened from a file): the page plays online.
    });
  }

  // The worker's install fetches every file of the page once more and checks each one's hash:
  // on a first visit, begun while the page still downloads and compiles the module, it would
  // hold the game's first frame back. So it waits for that frame (the page's mark of it), or
  // for the page's load where the browser cannot tell of marks.
  var FIRST_FRAME = "vexilor-first-frame";
  if (typeof PerformanceObserver !== "function" || !performance.getEntriesByName) {
    window.addEventListener("load", register);
    return;
  }
  var observer = new PerformanceObserver(function (list) {
    if (list.getEntriesByName(FIRST_FRAME).length) {
      observer.disconnect();
      register();
    }
  });
  observer.observe({ entryTypes: ["mark"] });
  if (performance.getEntriesByName(FIRST_FRAME).length) {
    observer.disconnect();
    register();
  }
})();
