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
  // hold the game's first frame back. So after the page's load it waits for that frame (the
  // page's mark of it), or for the page to have given up (status.js), looking a few times a
  // second; without the page's status (its first script did not run) it does not wait.
  function doneWaiting() {
    return (
      typeof vexilorStatus === "undefined" ||
      vexilorStatus.failed ||
      !performance.getEntriesByName ||
      performance.getEntriesByName("vexilor-first-frame").length > 0
    );
  }
  window.addEventListener("load", function look() {
    if (doneWaiting()) {
      register();
    } else {
      setTimeout(look, 250);
    }
  });
})();
