// What the page is doing, said in the picture's place (#status): while the files download and
// the module compiles, that the game is loading, with the packed data's progress (the one
// download whose progress the browser tells); then the game, once its first frame is shown.
// When the game cannot run (no WebAssembly, a file that fails to load, a module that aborts, a
// pass that throws), the page says so in words with a way to try again, and the console has
// the reason, once. Before it offers to try again, the record file's text is handed to storage
// and its write has finished (record_store.js), so that a record set in the failing pass is kept.
// Loaded after page.js, before the module's script.
"use strict";

(function () {
  var status = document.getElementById("status");
  var text = document.getElementById("status-text");
  var progress = document.getElementById("status-progress");
  var detail = document.getElementById("status-detail");
  var tryAgain = document.getElementById("try-again");
  var failed = false;
  // How long a storage that does not answer may hold back the offer to try again.
  var RECORD_PATIENCE_MS = 10000;

  // The emscripten runtime's words on its loading: "Downloading data... (loaded/total)".
  Module["setStatus"] = function (message) {
    var parts = /\((\d+)\/(\d+)\)/.exec(message || "");
    if (!failed && parts && Number(parts[2]) > 0) {
      progress.max = Number(parts[2]);
      progress.value = Number(parts[1]);
      progress.hidden = false;
    }
  };

  // The game's first frame is shown at the first frame call after the module has started. The
  // moment is marked on the page's timeline ("vexilor-first-frame"), where a browser's tools
  // show it beside the page's loading.
  Module["postRun"] = [].concat(Module["postRun"] || [], function () {
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        if (!failed) {
          status.hidden = true;
          if (performance.mark) {
            performance.mark("vexilor-first-frame");
          }
        }
      });
    });
  });

  function fail(reason) {
    if (failed) {
      return;
    }
    failed = true;
    console.error("vexilor: the game cannot run: " + reason);
    status.hidden = false;
    progress.hidden = true;
    text.textContent = "The game cannot run here.";
    detail.textContent = reason;
    detail.hidden = false;
    window.dispatchEvent(new CustomEvent("vexilor-failed", { detail: reason }));
    var keep = Module["vexilorKeepRecordFile"];
    var kept = typeof keep === "function" ? Promise.resolve().then(keep) : Promise.resolve();
    var waited = new Promise(function (resolve) {
      setTimeout(resolve, RECORD_PATIENCE_MS);
    });
    Promise.race([kept.catch(function () {}), waited]).then(function () {
      tryAgain.hidden = false;
    });
  }
  Module["vexilorFailed"] = fail;

  tryAgain.addEventListener("click", function () {
    location.reload();
  });

  function describe(error) {
    if (error && error.message) {
      return (error.name ? error.name + ": " : "") + error.message;
    }
    return String(error);
  }

  // The module's own last words on its error output (the file it could not load, say), kept
  // for the reason given when it stops.
  var lastWords = "";
  Module["printErr"] = function (line) {
    lastWords = String(line);
    console.warn(line);
  };

  // The page's files the server refused, where the browser tells the status of each answer.
  function refusedFiles() {
    var refused = [];
    var entries = performance.getEntriesByType ? performance.getEntriesByType("resource") : [];
    for (var i = 0; i < entries.length; i++) {
      if (entries[i].responseStatus >= 400) {
        refused.push(entries[i].name.split("/").pop() + " answered " + entries[i].responseStatus);
      }
    }
    return refused;
  }

  // The browser lists a refused file a little after the module hears of it: the reason waits
  // for that, up to a second.
  Module["onAbort"] = function (what) {
    var tries = 0;
    (function report() {
      var refused = refusedFiles();
      if (!refused.length && ++tries < 10) {
        setTimeout(report, 100);
        return;
      }
      fail("the module stopped: " + describe(what) +
           (refused.length ? " (" + refused.join(", ") + ")" : lastWords ? " (" + lastWords + ")" : ""));
    })();
  };
  window.addEventListener("error", function (event) {
    // A file that fails to load (a script's element) or an error thrown by the page's scripts.
    if (event.target && event.target !== window && event.target.src) {
      fail("a file failed to load: " + event.target.src);
    } else {
      fail(describe(event.error || event.message));
    }
  }, true);

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("this browser cannot run WebAssembly");
  }
})();
