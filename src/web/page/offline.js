// The page's service worker (service_worker.js), which keeps the page's files for playing
// offline. Loaded after page.js and status.js, before the module's script.
//
// A new version of the page, found when the page is visited, is fetched whole by its worker in
// the background. It is let take over, and the page loads again from it, only where that
// interrupts no one: on the start screen before the first game of this visit (otherwise at the
// next visit), never under a player, never over the game-over screen. A version that cannot run
// (status.js says so: a file that fails, a module that aborts, a pass that throws), or that has
// not shown its first frame within a generous bound, lets a waiting version take over at once,
// and looks for one: a broken version never keeps a fixed one out.
//
// A tab keeps the version it started with: the module's files are named by their contents, and
// the worker keeps an old version's files while a tab still loading asks for them. The worker asks
// each tab whether it is still loading, and is told when it has loaded, to know when the old
// files may go.
//
// An install that fails (a missing file, a file the host changed) is said once on the console,
// with the file and the reason; the page plays online.
"use strict";

(function () {
  if (!("serviceWorker" in navigator)) {
    return;
  }
  var workers = navigator.serviceWorker;
  // A version that has shown nothing after this long is taken for broken when another waits.
  var FIRST_FRAME_PATIENCE_MS = 30000;
  var started = false;
  var played = false;
  var failed = false;
  var slow = false;
  var waiting = null;
  var registration = null;
  // Whether this page let a new version take over, and is to load again from it. (A worker
  // taking over for another reason, the first one or another tab's update, leaves the page as
  // it is: it has every file it needs.)
  var letTakeOver = false;
  var loadAgain = false;
  var said = false;

  function mayTakeOver() {
    if (failed || slow) {
      return true;
    }
    return started && !played && !Module["vexilorPlaying"];
  }

  function takeOver() {
    if (!mayTakeOver()) {
      return;
    }
    if (loadAgain) {
      location.reload();
    } else if (waiting) {
      letTakeOver = true;
      waiting.postMessage("take over");
    }
  }

  function watch(worker) {
    if (!worker) {
      return;
    }
    function installed() {
      if (worker.state === "installed" && workers.controller) {
        waiting = worker;
        takeOver();
      }
    }
    installed();
    worker.addEventListener("statechange", installed);
  }

  workers.addEventListener("controllerchange", function () {
    if (letTakeOver) {
      loadAgain = true;
      takeOver();
    }
  });
  workers.addEventListener("message", function (event) {
    var message = event.data && event.data.vexilorOffline;
    if (message && !said) {
      said = true;
      console.warn(message);
    }
    if (event.data && event.data.vexilorLoading && event.ports[0]) {
      event.ports[0].postMessage(!started && !failed);
    }
  });
  // The worker is told when this tab needs no more files: an old version's may go.
  function loaded() {
    if (workers.controller) {
      workers.controller.postMessage("loaded");
    }
  }
  if (workers.startMessages) {
    workers.startMessages();
  }

  window.addEventListener("vexilor-playing", function (event) {
    if (event.detail) {
      played = true;
    }
    takeOver();
  });
  window.addEventListener("vexilor-failed", function () {
    failed = true;
    loaded();
    if (registration) {
      registration.update().catch(function () {});
    }
    takeOver();
  });
  Module["postRun"] = [].concat(Module["postRun"] || [], function () {
    started = true;
    loaded();
    takeOver();
  });
  setTimeout(function () {
    if (!started) {
      slow = true;
      takeOver();
    }
  }, FIRST_FRAME_PATIENCE_MS);

  window.addEventListener("load", function () {
    workers
      .register("service_worker.js")
      .then(function (found) {
        registration = found;
        watch(found.waiting);
        watch(found.installing);
        found.addEventListener("updatefound", function () {
          watch(found.installing);
        });
        if (failed) {
          found.update().catch(function () {});
        }
      })
      .catch(function () {
        // No worker (a private window, a page opened from a file): the page plays online.
      });
  });
})();
