// The record beyond the page: highscore.json's text kept in the origin's IndexedDB (database
// "vexilor", object store "files", key "highscore.json", value the file's text as the game wrote
// it), so that it survives reloads and restarts and shows in the browser's storage inspector.
//
// The game reads and writes its file in the page's memory file system, as on the desktop. At
// start-up the kept text becomes the file before the game starts. After every pass that changed
// the file the game hands its text here (Module.vexilorKeepRecord), and it is kept unless the
// store holds a higher record already: the comparison and the write are one readwrite
// transaction, which IndexedDB runs one at a time across every tab of the origin, so two tabs
// never lower each other's record. A few times a second, between passes, a higher record kept by
// another tab is brought into the file, which the game reads at its next pass of play.
//
// Storage refused or full: the game plays on, and each failed keep prints the game's own error
// line, "Error writing to file: ..." with the reason, on the console as the desktop prints it on
// standard output.
(function () {
  var FILE = "highscore.json";
  var DATABASE = "vexilor";
  var STORE = "files";
  var PULLS_PER_SECOND = 4;
  var opening = null;

  function openStore() {
    if (!opening) {
      opening = new Promise(function (resolve, reject) {
        var request = indexedDB.open(DATABASE, 1);
        request.onupgradeneeded = function () {
          request.result.createObjectStore(STORE);
        };
        request.onsuccess = function () {
          resolve(request.result);
        };
        request.onerror = function () {
          reject(request.error);
        };
      });
      // A refusal is asked again at the next use: storage may be allowed by then.
      opening.catch(function () {
        opening = null;
      });
    }
    return opening;
  }

  // The record a text holds, as the game reads it; -Infinity for none.
  function recordOf(text) {
    if (typeof text !== "string") {
      return -Infinity;
    }
    try {
      var value = JSON.parse(text);
      if (value && typeof value === "object" && !Array.isArray(value) &&
          typeof value["high_score"] === "number") {
        return value["high_score"];
      }
      return value && typeof value === "object" && !Array.isArray(value) ? 0 : -Infinity;
    } catch (error) {
      return -Infinity;
    }
  }

  function fileText() {
    try {
      return FS.readFile(FILE, { encoding: "utf8" });
    } catch (error) {
      return null;
    }
  }

  function keptText(database) {
    return new Promise(function (resolve, reject) {
      var transaction = database.transaction(STORE, "readonly");
      var request = transaction.objectStore(STORE).get(FILE);
      transaction.oncomplete = function () {
        resolve(request.result);
      };
      transaction.onerror = transaction.onabort = function () {
        reject(transaction.error || request.error);
      };
    });
  }

  function describe(error) {
    if (error && error.name) {
      return error.name + (error.message ? ": " + error.message : "");
    }
    return String(error);
  }

  function keep(text) {
    openStore()
      .then(function (database) {
        return new Promise(function (resolve, reject) {
          var transaction = database.transaction(STORE, "readwrite");
          var store = transaction.objectStore(STORE);
          var request = store.get(FILE);
          request.onsuccess = function () {
            if (!(recordOf(request.result) >= recordOf(text))) {
              store.put(text, FILE);
            }
          };
          transaction.oncomplete = resolve;
          transaction.onerror = transaction.onabort = function () {
            reject(transaction.error || request.error || new Error("the write was abandoned"));
          };
        });
      })
      .catch(function (error) {
        out("Error writing to file: cannot keep " + FILE + " in the browser's storage: " +
            describe(error));
      });
  }

  // Brings a higher record kept by another tab into the file.
  function pull() {
    openStore()
      .then(keptText)
      .then(function (text) {
        if (recordOf(text) > recordOf(fileText())) {
          FS.writeFile(FILE, text);
        }
      })
      .catch(function () {});
  }

  Module["vexilorKeepRecord"] = keep;

  Module["preRun"] = [].concat(Module["preRun"] || [], function () {
    addRunDependency("vexilor-record");
    var started = false;
    function start() {
      if (!started) {
        started = true;
        removeRunDependency("vexilor-record");
        setInterval(pull, 1000 / PULLS_PER_SECOND);
      }
    }
    // Storage that does not answer at all does not keep the game from starting.
    setTimeout(start, 2000);
    openStore()
      .then(keptText)
      .then(function (text) {
        if (recordOf(text) > recordOf(fileText())) {
          FS.writeFile(FILE, text);
        }
      })
      .catch(function () {})
      .then(start);
  });
})();
