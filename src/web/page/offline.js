// The page's service worker (service_worker.js), which keeps the page's files for playing
// offline, registered once the page has loaded; and the worker's word that an install failed
// (a missing file, a file the host changed), said once on the console with the file and the
// reason: the page plays online.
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
  window.addEventListener("load", function () {
    workers.register("service_worker.js").catch(function () {
      // No worker (a private window, a page opened from a file): the page plays online.
    });
  });
})();
