// The page's service worker (service_worker.js), which keeps the page's files for playing
// offline. Loaded after page.js, before vexilor.js.
//
// A new version of the page, found when the page is visited, is fetched whole by its worker in
// the background. Once this page has started its game, and when no game is being played, the
// new worker is let take over and the page loads again from it: a game in play is never cut
// short, and a page never runs a mix of two versions' files.
"use strict";

(function () {
  if (!("serviceWorker" in navigator)) {
    return;
  }
  var workers = navigator.serviceWorker;
  var started = false;
  var waiting = null;
  // Whether this page let a new version take over, and is to load again from it. (A worker
  // taking over for another reason, the first one or another tab's update, leaves the page as
  // it is: it has every file it needs.)
  var letTakeOver = false;
  var loadAgain = false;

  function playing() {
    return Boolean(Module["vexilorPlaying"]);
  }

  function takeOver() {
    if (!started || playing()) {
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
  window.addEventListener("vexilor-playing", takeOver);
  Module["postRun"] = [].concat(Module["postRun"] || [], function () {
    started = true;
    takeOver();
  });

  window.addEventListener("load", function () {
    workers
      .register("service_worker.js")
      .then(function (registration) {
        watch(registration.waiting);
        watch(registration.installing);
        registration.addEventListener("updatefound", function () {
          watch(registration.installing);
        });
      })
      .catch(function () {
        // No worker (a private window, a page opened from a file): the page plays online.
      });
  });
})();
