// Which errors are the game's, said as the game's failure: a script of the page's own that did
// not load or that throws, an error in the WebAssembly module's code, the module stopping (its
// abort), a browser without WebAssembly. Errors that are not the game's do not stop it: an error
// from a script of another site or of another folder (a browser extension's, say), a stylesheet
// or a picture that fails to load.
//
// A part of the page's first script, status.js: index.html says how it is made.
(function () {
  "use strict";
  var fail = vexilorStatus.fail;
  var describe = vexilorStatus.describe;

  // The page's folder: its files, and only they, are the game's.
  var folder = new URL(".", document.baseURI).href;
  function address(url) {
    try {
      return new URL(url, document.baseURI).href.split(/[?#]/)[0];
    } catch (error) {
      return "";
    }
  }
  function ours(url) {
    var found = address(url);
    return found.indexOf(folder) === 0 && found !== folder && found !== address(document.URL);
  }
  function nameOf(url) {
    return address(url).slice(folder.length) || String(url);
  }

  // Why a script of the page did not load: the server's answer where the browser already lists
  // it, else what it may have been. Said at once: the module must not start meanwhile.
  function scriptFailed(url) {
    var entries = performance.getEntriesByName ? performance.getEntriesByName(address(url)) : [];
    var status = entries.length ? entries[entries.length - 1].responseStatus : undefined;
    fail(nameOf(url) + (status >= 400
      ? ": the server answered " + status
      : ": it did not load (an HTTP error, a network that failed, a connection closed, or a blocker)"));
  }

  window.addEventListener("error", function (event) {
    var target = event.target;
    if (target instanceof HTMLScriptElement) {
      // A script that did not load: the game's when it is one of the page's own.
      if (ours(target.src)) {
        scriptFailed(target.src);
      }
    } else if (target === window || !target) {
      // An error thrown: the game's when its script is the page's own or the module's code.
      // Said once, by the page's own line: not again as uncaught.
      var file = event.filename || "";
      if (ours(file) || /^wasm:/.test(file)) {
        event.preventDefault();
        fail(describe(event.error || event.message) + " (" + nameOf(file) + ")");
      }
    }
    // A stylesheet, a picture or an icon that did not load is not the game's to say.
  }, true);

  // The module's own last words on its error output, kept for the reason given when it stops.
  var lastWords = "";
  Module["printErr"] = function (line) {
    lastWords = String(line);
    console.warn(line);
  };
  Module["onAbort"] = function (what) {
    fail("the module stopped: " + describe(what) + (lastWords ? " (" + lastWords + ")" : ""));
  };

  if (typeof WebAssembly !== "object" || typeof WebAssembly.instantiate !== "function") {
    fail("this browser cannot run WebAssembly");
  }

  vexilorStatus.address = address;
  vexilorStatus.ours = ours;
  vexilorStatus.nameOf = nameOf;
})();
