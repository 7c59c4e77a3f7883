// The record beyond the page: highscore.json's text kept in the origin's IndexedDB (database
// "vexilor", object store "files", key "highscore.json", value the file's text as the game wrote
// it), so that it survives reloads and restarts and shows in the browser's storage inspector.
//
// The game reads and writes its file in the page's memory file system, as on the desktop. At
// start-up the kept text becomes the file before the game starts. After every pass that changed
// the file the game hands its text here (Module.vexilorKeepRecord), and it is kept unless the
// store holds a higher record already: the comparison and the write are one readwrite
// transaction, which IndexedDB runs one at a time across every tab of the origin, so two tabs
// never lower each other's record. Records are compared as the game reads them (readRecord, the
// same rule as the game's own reader, exact for every whole number the game can hold).
//
// A few times a second, between passes, the file and the store are brought level: a higher
// record kept by another tab comes into the file, which the game reads at its next pass of play,
// and a file whose record storage does not hold (a write that failed, storage cleared while
// playing) is written again, until storage holds it or a higher one.
//
// A connection the browser closes (site data cleared, storage dropped) is opened again at the
// next use; a connection asked to step aside for a later version of the database closes.
//
// Storage refused or full: the game plays on, and each failed keep prints the game's own error
// line, "Error writing to file: ..." with the reason, on the console as the desktop prints it on
// standard output (the quiet retries between passes print nothing).
(function () {
  var FILE = "highscore.json";
  var DATABASE = "vexilor";
  var STORE = "files";
  var PULLS_PER_SECOND = 4;
  var opening = null;

  // The connection, opened when there is none: at the database's own version, made (or given
  // its object store again, at the next version) when it lacks the store.
  function openStore() {
    if (!opening) {
      var attempt = new Promise(function (resolve, reject) {
        function open(version) {
          var request = version ? indexedDB.open(DATABASE, version) : indexedDB.open(DATABASE);
          request.onupgradeneeded = function () {
            if (!request.result.objectStoreNames.contains(STORE)) {
              request.result.createObjectStore(STORE);
            }
          };
          request.onsuccess = function () {
            var database = request.result;
            if (!database.objectStoreNames.contains(STORE)) {
              database.close();
              open(database.version + 1);
              return;
            }
            database.onclose = function () {
              forget(attempt);
            };
            database.onversionchange = function () {
              database.close();
              forget(attempt);
            };
            resolve(database);
          };
          request.onerror = function () {
            reject(request.error);
          };
        }
        open(0);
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

  // --- The record a text holds, as the game's reader (src/records/record_text.cpp) makes it:
  // the member "high_score" of a top-level object (its last appearance), rounded down and held
  // within the game's 64-bit counter; 0 for a text that is not well-formed JSON, whose top level
  // is not an object, or whose member is missing or not a number. A byte-order mark at the start
  // is skipped. Exact, as a BigInt: 2^53 + 1 is more than 2^53.
  var COUNTER_MAX = BigInt("9223372036854775807");
  var COUNTER_MIN = BigInt("-9223372036854775808");
  var ZERO = BigInt(0);
  var ONE = BigInt(1);

  function isSpace(c) {
    return c === " " || c === "\t" || c === "\n" || c === "\r";
  }

  // The text of the number that is the last value of "high_score" in the top-level object of a
  // well-formed text, or null.
  function recordToken(text) {
    var depth = 0;
    var afterKey = false;
    var found = null;
    var i = 0;
    while (i < text.length) {
      var c = text.charAt(i);
      if (c === '"') {
        var end = i + 1;
        while (text.charAt(end) !== '"') {
          end += text.charAt(end) === "\\" ? 2 : 1;
        }
        var next = end + 1;
        while (isSpace(text.charAt(next))) {
          next += 1;
        }
        afterKey = depth === 1 && text.charAt(next) === ":" &&
                   JSON.parse(text.slice(i, end + 1)) === "high_score";
        i = end + 1;
      } else if (c === "-" || (c >= "0" && c <= "9")) {
        var stop = i + 1;
        while (stop < text.length && "0123456789+-.eE".indexOf(text.charAt(stop)) >= 0) {
          stop += 1;
        }
        if (afterKey) {
          found = text.slice(i, stop);
        }
        afterKey = false;
        i = stop;
      } else {
        if (c === "{" || c === "[") {
          depth += 1;
        } else if (c === "}" || c === "]") {
          depth -= 1;
        }
        if (c !== ":" && !isSpace(c)) {
          afterKey = false;
        }
        i += 1;
      }
    }
    return found;
  }

  // A JSON number's text, rounded down and held within the counter.
  function wholePart(token) {
    var parts = /^(-?)(\d+)(?:\.(\d+))?(?:[eE]([+-]?\d+))?$/.exec(token);
    if (!parts) {
      return ZERO;
    }
    var negative = parts[1] === "-";
    var fraction = parts[3] || "";
    var digits = (parts[2] + fraction).replace(/^0+/, "");
    if (!digits) {
      return ZERO;
    }
    // The value is digits * 10^shift; its first digit stands at 10^reach.
    var shift = (parts[4] ? Number(parts[4]) : 0) - fraction.length;
    var reach = digits.length - 1 + shift;
    if (reach >= 30) {
      return negative ? COUNTER_MIN : COUNTER_MAX;
    }
    if (reach < 0) {
      return negative ? -ONE : ZERO;
    }
    var magnitude;
    var exact = true;
    if (shift >= 0) {
      magnitude = BigInt(digits + "0".repeat(shift));
    } else {
      var cut = digits.length + shift;
      magnitude = BigInt(digits.slice(0, cut));
      exact = /^0*$/.test(digits.slice(cut));
    }
    var value = negative ? -magnitude - (exact ? ZERO : ONE) : magnitude;
    return value > COUNTER_MAX ? COUNTER_MAX : value < COUNTER_MIN ? COUNTER_MIN : value;
  }

  function readRecord(text) {
    if (typeof text !== "string") {
      return ZERO;
    }
    if (text.charCodeAt(0) === 0xfeff) {
      text = text.slice(1);
    }
    var value;
    try {
      value = JSON.parse(text);
    } catch (error) {
      return ZERO;
    }
    if (!value || typeof value !== "object" || Array.isArray(value) ||
        typeof value["high_score"] !== "number") {
      return ZERO;
    }
    var token = recordToken(text);
    return token === null ? ZERO : wholePart(token);
  }

  // Whether a text is to be kept over what storage holds (undefined: nothing).
  function isHigher(text, kept) {
    return kept === undefined || readRecord(text) > readRecord(kept);
  }

  // --- The store.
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

  // Writes the text unless storage holds a higher record; settles once the write has finished
  // (or was not needed), or fails with the reason.
  function write(text) {
    return openStore()
      .then(function (database) {
        return new Promise(function (resolve, reject) {
          var transaction = database.transaction(STORE, "readwrite");
          var store = transaction.objectStore(STORE);
          var request = store.get(FILE);
          request.onsuccess = function () {
            if (isHigher(text, request.result)) {
              store.put(text, FILE);
            }
          };
          transaction.oncomplete = function () {
            resolve();
          };
          transaction.onerror = transaction.onabort = function () {
            reject(transaction.error || request.error || new Error("the write was abandoned"));
          };
        });
      })
      .catch(function (error) {
        dropConnection();
        throw error;
      });
  }

  // From the game, after a pass that changed the file.
  function keep(text) {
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
        var text = fileText();
        if (kept !== undefined && (text === null || readRecord(kept) > readRecord(text))) {
          FS.writeFile(FILE, kept);
        } else if (text !== null && isHigher(text, kept)) {
          return write(text);
        }
      })
      .catch(function () {
        dropConnection();
      });
  }

  Module["vexilorKeepRecord"] = keep;
  // The file's text as it is now handed to storage: settles once the write has finished (or
  // failed). For the page's failure paths, which run when the game can no longer hand it.
  Module["vexilorKeepRecordFile"] = function () {
    var text = fileText();
    return text === null ? Promise.resolve() : keep(text);
  };

  Module["preRun"] = [].concat(Module["preRun"] || [], function () {
    addRunDependency("vexilor-record");
    var started = false;
    var levelling = false;
    function start() {
      if (!started) {
        started = true;
        removeRunDependency("vexilor-record");
        setInterval(function () {
          if (!levelling) {
            levelling = true;
            level().then(function () {
              levelling = false;
            });
          }
        }, 1000 / PULLS_PER_SECOND);
      }
    }
    // Storage that does not answer at all does not keep the game from starting.
    setTimeout(start, 2000);
    openStore()
      .then(keptText)
      .then(function (text) {
        if (text !== undefined && isHigher(text, fileText() === null ? undefined : fileText())) {
          FS.writeFile(FILE, text);
        }
      })
      .catch(function () {})
      .then(start);
  });
})();
