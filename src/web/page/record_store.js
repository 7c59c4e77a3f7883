// The record beyond the page: highscore.json's text kept in the origin's IndexedDB (database
// "vexilor", object store "files", key "highscore.json", value the file's text as the game wrote
// it), so that it survives reloads and restarts and shows in the browser's storage inspector.
//
// The game reads and writes its file in the page's memory file system, as on the desktop. At
// start-up the kept text becomes the file before the game starts. After every pass that changed
// the file the game says so (Module.vexilorKeepRecord), and the file's text is kept unless the
// store holds a higher record already: the comparison and the write are one readwrite
// transaction, which IndexedDB runs one at a time across every tab of the origin, so two tabs
// never lower each other's record.
//
// Two texts are ranked by the game's own reader (read_record, called through the module), each
// read as the file it would become: a text the game reads as 0 is 0 here too, whatever
// JSON.parse makes of it. The file is read as its bytes are, byte-order marks and all, so that
// the text kept is the file itself.
//
// A few times a second, between passes, the file and the store are brought level: a higher
// record kept by another tab comes into the file, which the game reads at its next pass of play,
// and a file whose record storage does not hold (a write that failed, storage cleared while
// playing) is written again, until storage holds it or a higher one.
//
// A connection the browser closes (site data cleared, storage dropped) is opened again at the
// next use, and a write that fails is tried once more on a new connection after a moment, so that
// a write made while the browser closes the connection is kept; a connection asked to step aside
// for a later version of the database, or for its deletion, closes. An open that does not answer
// within OPEN_PATIENCE_MS (an upgrade blocked by another connection) is given up, and the next
// use opens again.
//
// Storage refused, full or not answering: the game plays on, and each failed keep prints the
// game's own error line, "Error writing to file: ..." with the reason, on the console as the
// desktop prints it on standard output (the quiet retries between passes print nothing).
(function () {
  var FILE = "highscore.json";
  var DATABASE = "vexilor";
  var STORE = "files";
  var PULLS_PER_SECOND = 4;
  var OPEN_PATIENCE_MS = 4000;
  // A failed write is tried again after this pause: a browser clearing the site's data closes
  // every connection until it is done.
  var RETRY_PAUSE_MS = 250;
  // Where two texts are put to be read by the game's reader.
  var RANKED = ["/tmp/vexilor-ranked-1.json", "/tmp/vexilor-ranked-2.json"];
  var opening = null;

  // The connection, opened when there is none: at the database's own version, made (or given
  // its object store again, at the next version) when it lacks the store.
  function openStore() {
    if (!opening) {
      var attempt = new Promise(function (resolve, reject) {
        var givenUp = false;
        var patience = setTimeout(function () {
          givenUp = true;
          reject(new Error("the browser's storage did not answer"));
        }, OPEN_PATIENCE_MS);
        function fail(error) {
          clearTimeout(patience);
          reject(error);
        }
        function open(version) {
          var request = version ? indexedDB.open(DATABASE, version) : indexedDB.open(DATABASE);
          request.onupgradeneeded = function () {
            if (!request.result.objectStoreNames.contains(STORE)) {
              request.result.createObjectStore(STORE);
            }
          };
          request.onsuccess = function () {
            var database = request.result;
            if (givenUp) {
              // Answered too late: the store has moved on to another connection.
              database.close();
              return;
            }
            if (!database.objectStoreNames.contains(STORE)) {
              database.close();
              try {
                open(database.version + 1);
              } catch (error) {
                fail(error);
              }
              return;
            }
            database.onclose = function () {
              forget(attempt);
            };
            database.onversionchange = function () {
              database.close();
              forget(attempt);
            };
            clearTimeout(patience);
            resolve(database);
          };
          request.onerror = function () {
            fail(request.error);
          };
        }
        try {
          open(0);
        } catch (error) {
          fail(error);
        }
      });
      opening = attempt;
      // A refusal is asked again at the next use: storage may be allowed by then.
      attempt.catch(function () {
        forget(attempt);
      });
    }
    return opening;
  }

  // Drops a connection (or an attempt at one) so that the next use opens a new one.
  function forget(attempt) {
    if (opening === attempt) {
      opening = null;
    }
  }

  // After any failure the connection may be the cause (closed under the page): a new one is
  // opened for the next try.
  function dropConnection() {
    var attempt = opening;
    if (attempt) {
      forget(attempt);
      attempt.then(function (database) {
        database.close();
      }, function () {});
    }
  }

  // --- The texts, as the game reads them.

  // The file's bytes, or null when there is none.
  function fileBytes() {
    try {
      return FS.readFile(FILE);
    } catch (error) {
      return null;
    }
  }

  // The text of exactly these bytes, a leading byte-order mark kept; null for bytes that are not
  // UTF-8 (which the game reads as 0, and which no text could give back).
  var exactly = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
  function textOf(bytes) {
    try {
      return exactly.decode(bytes);
    } catch (error) {
      return null;
    }
  }

  // What storage holds as a text, or undefined: a value that is not a string is no record.
  function asText(kept) {
    return typeof kept === "string" ? kept : undefined;
  }

  // How the game's own reader ranks two texts (strings, or the file's bytes), each read as the
  // file it would become: -1, 0 or 1.
  function compare(first, second) {
    if (first === second) {
      return 0;
    }
    var streams = [];
    try {
      [first, second].forEach(function (text, i) {
        FS.writeFile(RANKED[i], text);
        streams.push(FS.open(RANKED[i], "r"));
      });
      return _vexilor_compare_records(streams[0].fd, streams[1].fd);
    } finally {
      streams.forEach(function (stream) {
        FS.close(stream);
      });
    }
  }

  // Whether a text is to be kept over what storage holds (undefined: nothing).
  function isHigher(text, kept) {
    return kept === undefined || compare(text, kept) > 0;
  }

  // --- The store.
  function keptText(database) {
    return new Promise(function (resolve, reject) {
      var transaction = database.transaction(STORE, "readonly");
      var request = transaction.objectStore(STORE).get(FILE);
      transaction.oncomplete = function () {
        resolve(asText(request.result));
      };
      transaction.onerror = transaction.onabort = function () {
        reject(transaction.error || request.error || new Error("the read was abandoned"));
      };
    });
  }

  function describe(error) {
    if (error && error.name) {
      return error.name + (error.message ? ": " + error.message : "");
    }
    return String(error);
  }

  // Writes the text unless storage holds a higher record, on the connection there is.
  function writeOnce(text) {
    return openStore().then(function (database) {
      return new Promise(function (resolve, reject) {
        var transaction = database.transaction(STORE, "readwrite");
        var store = transaction.objectStore(STORE);
        var request = store.get(FILE);
        var failure = null;
        request.onsuccess = function () {
          // Nothing is thrown out of an event handler, where the page would take it for the
          // game's own failure.
          try {
            if (isHigher(text, asText(request.result))) {
              store.put(text, FILE);
            }
          } catch (error) {
            failure = error;
            transaction.abort();
          }
        };
        transaction.oncomplete = function () {
          resolve();
        };
        transaction.onerror = transaction.onabort = function () {
          reject(failure || transaction.error || request.error || new Error("the write was abandoned"));
        };
      });
    });
  }

  // Writes the text unless storage holds a higher record, once more on a new connection, after a
  // pause, if the first try fails; settles once the write has finished (or was not needed), or fails with the
  // second try's reason.
  function write(text) {
    return writeOnce(text)
      .catch(function () {
        dropConnection();
        return new Promise(function (resolve) {
          setTimeout(resolve, RETRY_PAUSE_MS);
        }).then(function () {
          return writeOnce(text);
        });
      })
      .catch(function (error) {
        dropConnection();
        throw error;
      });
  }

  // The file's text handed to storage: from the game, after a pass that changed the file, and
  // from the page's failure paths, which run when the game can no longer hand it. Settles once
  // the write has finished (or failed, with the error line).
  function keep() {
    var bytes = fileBytes();
    var text = bytes === null ? null : textOf(bytes);
    if (text === null) {
      return Promise.resolve();
    }
    return write(text).catch(function (error) {
      out("Error writing to file: cannot keep " + FILE + " in the browser's storage: " +
          describe(error));
    });
  }

  // The file and the store brought level, both ways; settles when done.
  function level() {
    return openStore()
      .then(keptText)
      .then(function (kept) {
        var bytes = fileBytes();
        if (kept !== undefined && (bytes === null || compare(kept, bytes) > 0)) {
          FS.writeFile(FILE, kept);
          return;
        }
        var text = bytes === null ? null : textOf(bytes);
        if (text !== null && isHigher(text, kept)) {
          return write(text);
        }
      })
      .catch(function () {
        dropConnection();
      });
  }

  Module["vexilorKeepRecord"] = keep;
  Module["vexilorKeepRecordFile"] = keep;

  // The kept text is asked for as soon as this script runs, while the module downloads and
  // compiles: opening storage for the first time can take a few hundred milliseconds, which would
  // otherwise come after the compile, before the game's first frame.
  var kept = openStore()
    .then(keptText)
    .catch(function () {});

  Module["preRun"] = [].concat(Module["preRun"] || [], function () {
    addRunDependency("vexilor-record");
    var started = false;
    function start() {
      if (!started) {
        started = true;
        removeRunDependency("vexilor-record");
      }
    }
    // Storage that does not answer at all does not keep the game from starting.
    setTimeout(start, 2000);
    // The page's file system starts empty: the kept text becomes the file, unranked (the module's
    // reader is called only once the game has started).
    kept
      .then(function (text) {
        if (text !== undefined && fileBytes() === null) {
          FS.writeFile(FILE, text);
        }
      })
      .catch(function () {})
      .then(start);
  });

  // The levelling begins once the game has started.
  Module["postRun"] = [].concat(Module["postRun"] || [], function () {
    var levelling = false;
    setInterval(function () {
      if (!levelling) {
        levelling = true;
        level().then(function () {
          levelling = false;
        });
      }
    }, 1000 / PULLS_PER_SECOND);
  });
})();
