// What the page says in the picture's place (#status): while the files download and the module
// compiles, that the game is loading, with the packed data's progress (the one download whose
// progress the browser tells); then the game, once its first frame is shown. When the game cannot
// run, the page says so in words with a way to try again, and the console has one line with the
// reason. Before it offers to try again, the record file's text is handed to storage and its
// write has finished (record_store.js), so that a record set in the failing pass is kept.
//
// Until the whole of status.js has run (its last part ends by calling takeOver), the page's
// stylesheet says by itself that the game cannot run, 30 s on (page.css), and the module does not
// start (start_watched.js).
//
// A part of the page's first script, status.js: index.html says how it is made.
var Module = {};
var vexilorStatus = {};

(function () {
  "use strict";
  var status = document.getElementById("status");
  var text = document.getElementById("status-text");
  var progress = document.getElementById("status-progress");
  var cannotRun = document.getElementById("cannot-run");
  var detail = document.getElementById("status-detail");
  var tryAgain = document.getElementById("try-again");
  // How long a storage that does not answer may hold back the offer to try again.
  var RECORD_PATIENCE_MS = 10000;

  // The emscripten runtime's words on its loading: "Downloading data... (loaded/total)".
  Module["setStatus"] = function (message) {
    var parts = /\((\d+)\/(\d+)\)/.exec(message || "");
    if (!vexilorStatus.failed && parts && Number(parts[2]) > 0) {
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
        if (!vexilorStatus.failed) {
          status.hidden = true;
          if (performance.mark) {
            performance.mark("vexilor-first-frame");
          }
        }
      });
    });
  });

  // The game cannot run, for the reason given: said once, whoever finds it (the other parts, or
  // the module through Module.vexilorFailed).
  function fail(reason) {
    if (vexilorStatus.failed) {
      return;
    }
    vexilorStatus.failed = true;
    console.error("vexilor: the game cannot run: " + reason);
    // The module, if it has not started, never does: a run dependency that is never removed.
    // (Before the module's script has run, its WebAssembly is not even fetched.)
    if (typeof Module["addRunDependency"] === "function" && !Module["calledRun"]) {
      Module["addRunDependency"]("vexilor-failed");
    }
    status.hidden = false;
    text.hidden = true;
    progress.hidden = true;
    detail.textContent = reason;
    tryAgain.hidden = true;
    cannotRun.classList.remove("unwatched");
    cannotRun.hidden = false;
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

  tryAgain.addEventListener("click", function (event) {
    event.preventDefault();
    location.reload();
  });

  // The page's own watch is whole (the last part calls this as it ends): from here it says every
  // failure itself, and the stylesheet's never shows; the module may start.
  function takeOver() {
    cannotRun.classList.remove("unwatched");
    Module["vexilorWatched"] = true;
  }

  // An error's name and message, for the reason given.
  function describe(error) {
    if (error && error.message) {
      return (error.name ? error.name + ": " : "") + error.message;
    }
    return String(error);
  }

  vexilorStatus.failed = false;
  vexilorStatus.fail = fail;
  vexilorStatus.describe = describe;
  vexilorStatus.takeOver = takeOver;
})();
