// What the page is doing, said in the picture's place (#status): while the files download and
// the module compiles, that the game is loading, with the packed data's progress (the one
// download whose progress the browser tells); then the game, once its first frame is shown.
// When the game cannot run (no WebAssembly, a file of the game that fails to load, a module that
// aborts, a pass that throws), the page says so in words with a way to try again, and the console
// has one line naming the file and the reason. Before it offers to try again, the record file's
// text is handed to storage and its write has finished (record_store.js), so that a record set in
// the failing pass is kept.
//
// The game's files are watched from here, the page's first script: the page's scripts (their
// elements' load and error), the WebAssembly module (fetched here, for the module's script,
// through Module.instantiateWasm) and the packed data (the packager's request, its size checked
// against the size the packager expects). However a file fails (an HTTP error, a network that
// fails or a blocker that stops it, a connection closed partway, a file cut short), the page says
// it; and while any of them is still downloading, nothing arriving for STALL_MS is a failure too,
// whatever the cause, so that "Loading the game…" never stays for good.
//
// Errors that are not the game's do not stop it: an error from a script of another site or of
// another folder (a browser extension's, say), a stylesheet or picture that fails to load.
"use strict";

var Module = {};

(function () {
  var status = document.getElementById("status");
  var text = document.getElementById("status-text");
  var progress = document.getElementById("status-progress");
  var detail = document.getElementById("status-detail");
  var tryAgain = document.getElementById("try-again");
  var failed = false;
  var started = false;
  // How long a storage that does not answer may hold back the offer to try again.
  var RECORD_PATIENCE_MS = 10000;
  // How long a download may go with nothing arriving before the page gives up on it.
  var STALL_MS = 30000;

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
    started = true;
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
    // The module, if it has not started, never does: a run dependency that is never removed.
    // (Before the module's script has run, its WebAssembly is not even fetched.)
    if (typeof Module["addRunDependency"] === "function" && !Module["calledRun"]) {
      Module["addRunDependency"]("vexilor-failed");
    }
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

  // --- The game's files ---------------------------------------------------------------------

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

  // What is downloading now ({name: true}), and when anything last arrived: a byte of the module
  // or the data, or a whole file. The page's scripts download until the page has been read
  // (DOMContentLoaded); those of them the browser has not finished are what the page waits for.
  var downloading = {};
  var readingPage = document.readyState === "loading";
  var lastArrival = Date.now();
  var scriptsDone = [];
  if (document.currentScript) {
    scriptsDone.push(document.currentScript);
  }
  function arrived() {
    lastArrival = Date.now();
  }
  function begin(name) {
    downloading[name] = true;
    arrived();
  }
  function end(name) {
    delete downloading[name];
    arrived();
  }
  function waitedFor() {
    var names = Object.keys(downloading);
    if (readingPage) {
      var scripts = document.querySelectorAll("script[src]");
      for (var i = 0; i < scripts.length; i++) {
        if (scriptsDone.indexOf(scripts[i]) < 0 && ours(scripts[i].src)) {
          names.unshift(nameOf(scripts[i].src));
        }
      }
      if (!names.length) {
        names.push("the page's scripts");
      }
    }
    return names;
  }
  var watchdog = setInterval(function () {
    var names = waitedFor();
    if (failed || started || (!readingPage && !names.length)) {
      if (failed || started) {
        clearInterval(watchdog);
      }
      return;
    }
    if (Date.now() - lastArrival >= STALL_MS) {
      fail(names.join(", ") + ": nothing arrived for " + STALL_MS / 1000 + " s");
    }
  }, 1000);
  document.addEventListener("DOMContentLoaded", function () {
    readingPage = false;
    arrived();
  });

  // Why a script of the page did not load: the server's answer where the browser already lists
  // it, else what it may have been. Said at once: the module must not start meanwhile.
  function scriptFailed(url) {
    var entries = performance.getEntriesByName ? performance.getEntriesByName(address(url)) : [];
    var status = entries.length ? entries[entries.length - 1].responseStatus : undefined;
    fail(nameOf(url) + (status >= 400
      ? ": the server answered " + status
      : ": it did not load (an HTTP error, a network that failed, a connection closed, or a blocker)"));
  }

  // (An element's load comes as far as the document, never to the window.)
  document.addEventListener("load", function (event) {
    if (event.target instanceof HTMLScriptElement) {
      scriptsDone.push(event.target);
      arrived();
    }
  }, true);
  window.addEventListener("error", function (event) {
    var target = event.target;
    if (target instanceof HTMLScriptElement) {
      // A script that did not load: the game's when it is one of the page's own.
      scriptsDone.push(target);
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

  // The module's files, as its script names them.
  var moduleFile = null;
  Module["locateFile"] = function (path, prefix) {
    if (/\.wasm$/.test(path)) {
      moduleFile = prefix + path;
    }
    return prefix + path;
  };

  // The WebAssembly module, fetched here: its bytes are watched as they arrive (a clone of the
  // answer read alongside the compiler), and however its download ends the page knows.
  Module["instantiateWasm"] = function (imports, receive) {
    if (failed) {
      return {};
    }
    var url = moduleFile || "vexilor.wasm";
    var name = nameOf(url);
    begin(name);
    fetch(url, { credentials: "same-origin" })
      .then(
        function (response) {
          if (!response.ok) {
            throw new Error(name + ": the server answered " + answer(response));
          }
          return response;
        },
        function (error) {
          throw new Error(name + ": no answer: the network failed or something blocked it (" + describe(error) + ")");
        }
      )
      .then(function (response) {
        var received = 0;
        var whole = watchBytes(response.clone(), function (count) {
          received += count;
        }).then(
          function () {
            end(name);
          },
          function (error) {
            throw new Error(name + ": the download broke off after " + received + " bytes (" + describe(error) + ")");
          }
        );
        var streaming = typeof WebAssembly.instantiateStreaming === "function" &&
          /^application\/wasm\b/.test(response.headers.get("Content-Type") || "");
        var compiled = streaming
          ? WebAssembly.instantiateStreaming(response, imports)
          : response.arrayBuffer().then(function (bytes) {
              return WebAssembly.instantiate(bytes, imports);
            });
        // A download that broke off is said as such, not as the compiler's complaint about it.
        return Promise.all([
          whole,
          compiled.catch(function (error) {
            return whole.then(function () {
              throw new Error(name + ": not a whole WebAssembly module (" + describe(error) + ")");
            });
          }),
        ]);
      })
      .then(
        function (done) {
          receive(done[1].instance, done[1].module);
        },
        function (error) {
          fail(error.message);
        }
      );
    return {};
  };

  // An HTTP answer's status, with its words where the server sends them (HTTP/2 has none).
  function answer(response) {
    return (response.status + " " + (response.statusText || "")).trim();
  }

  // Reads a response's body to its end, telling of each block's size; settles when it ends.
  function watchBytes(response, told) {
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function (bytes) {
        told(bytes.byteLength);
      });
    }
    var reader = response.body.getReader();
    return (function next() {
      return reader.read().then(function (block) {
        if (!block.done) {
          told(block.value.byteLength);
          arrived();
          return next();
        }
      });
    })();
  }

  // The packed data, which the packager downloads with a request of its own: the packager asks
  // for a copy kept by the page first (there is none), which tells its name and size; its
  // request is then watched from before the packager's own handlers (what they do with a failed
  // download comes after the failure, which holds the module back).
  var data = null;
  Module["getPreloadedPackage"] = function (path, size) {
    data = { url: address(path), name: nameOf(path), size: size };
    return null;
  };
  var open = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function (method, url) {
    if (data && address(url) === data.url) {
      XMLHttpRequest.prototype.open = open;
      watchData(this, data);
    }
    return open.apply(this, arguments);
  };
  function watchData(request, file) {
    var received = 0;
    // Downloading from when the request goes out, not from when it is made.
    request.addEventListener("loadstart", function () {
      begin(file.name);
    });
    function stop(reason) {
      fail(file.name + ": " + reason);
    }
    request.addEventListener("progress", function (event) {
      received = event.loaded;
      arrived();
    });
    request.addEventListener("error", function (event) {
      stop(received
        ? "the download broke off after " + received + " of " + file.size + " bytes"
        : "the download failed: the network failed, the connection closed, or something blocked it");
    });
    request.addEventListener("abort", function (event) {
      stop("the download was stopped");
    });
    request.addEventListener("load", function (event) {
      var length = request.response ? request.response.byteLength : 0;
      if (request.status < 200 || request.status >= 300) {
        stop("the server answered " + answer(request));
      } else if (length !== file.size) {
        stop(length + " of its " + file.size + " bytes came");
      } else {
        end(file.name);
      }
    });
  }

  // --- The module's own failures -------------------------------------------------------------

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
})();
