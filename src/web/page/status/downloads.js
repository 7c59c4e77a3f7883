// The watch over the game's downloads: the page's scripts (their elements' load and error), the
// WebAssembly module (fetched here, for the module's script, through Module.instantiateWasm) and
// the packed data (the packager's request, its size checked against the size the packager
// expects). However a file fails (an HTTP error, a network that fails or a blocker that stops it,
// a connection closed partway, a file cut short), the page says it; and while any of them is still
// downloading, nothing arriving for STALL_MS is a failure too, whatever the cause, so that
// "Loading the game…" never stays for good.
//
// A part of the page's first script, status.js: index.html says how it is made.
(function () {
  "use strict";
  var fail = vexilorStatus.fail;
  var describe = vexilorStatus.describe;
  var address = vexilorStatus.address;
  var ours = vexilorStatus.ours;
  var nameOf = vexilorStatus.nameOf;
  // How long a download may go with nothing arriving before the page gives up on it.
  var STALL_MS = 30000;

  // What is downloading now ({name: true}), and when anything last arrived: a byte of the module
  // or the data, or a whole file. The page's scripts download until the page has been read
  // (DOMContentLoaded); those of them the browser has not finished are what the page waits for.
  var downloading = {};
  var readingPage = document.readyState === "loading";
  var lastArrival = Date.now();
  var started = false;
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
    if (vexilorStatus.failed || started) {
      clearInterval(watchdog);
      return;
    }
    var names = waitedFor();
    if ((readingPage || names.length) && Date.now() - lastArrival >= STALL_MS) {
      fail(names.join(", ") + ": nothing arrived for " + STALL_MS / 1000 + " s");
    }
  }, 1000);
  document.addEventListener("DOMContentLoaded", function () {
    readingPage = false;
    arrived();
  });
  // Once the module has started, nothing is downloading any more.
  Module["postRun"] = [].concat(Module["postRun"] || [], function () {
    started = true;
  });

  // A script of the page that loaded, or that did not (said by errors.js), is no longer waited
  // for. (An element's load comes as far as the document, never to the window.)
  function scriptCame(event) {
    if (event.target instanceof HTMLScriptElement) {
      scriptsDone.push(event.target);
      arrived();
    }
  }
  document.addEventListener("load", scriptCame, true);
  window.addEventListener("error", scriptCame, true);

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
    if (vexilorStatus.failed) {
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
    request.addEventListener("error", function () {
      stop(received
        ? "the download broke off after " + received + " of " + file.size + " bytes"
        : "the download failed: the network failed, the connection closed, or something blocked it");
    });
    request.addEventListener("abort", function () {
      stop("the download was stopped");
    });
    request.addEventListener("load", function () {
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

  vexilorStatus.takeOver();
})();
