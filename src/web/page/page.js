// The page around the game: the module's settings, keyboard focus, sound only while the page is
// seen, the screen kept awake while a game is played, and the site's storage (the record) asked
// to be kept.
"use strict";

Module["canvas"] = document.getElementById("canvas");
// SDL_image and SDL_mixer read the packed pictures and sounds from the module's files. The
// browser's own decoding of each packed file (an image or audio element apiece, which the module
// does by default before it starts) is not needed, and held the game's start back.
Module["noImageDecoding"] = true;
Module["noAudioDecoding"] = true;

(function () {
  var canvas = document.getElementById("canvas");

  // The page takes the keyboard when it loads and at every press on it.
  function takeFocus() {
    if (document.activeElement !== canvas) {
      canvas.focus({ preventScroll: true });
    }
  }
  takeFocus();
  window.addEventListener("load", takeFocus);
  document.addEventListener("pointerdown", takeFocus, true);
  document.addEventListener("mousedown", takeFocus, true);

  // A hidden page makes no sound: its audio is suspended until it is seen again. The browser
  // lets it start at the first key press or click (the module resumes it then).
  var suspendedWhileHidden = false;
  document.addEventListener("visibilitychange", function () {
    var sdl = Module["SDL2"];
    var audio = sdl && sdl.audioContext;
    if (!audio) {
      return;
    }
    if (document.hidden) {
      if (audio.state === "running") {
        suspendedWhileHidden = true;
        audio.suspend();
      }
    } else if (suspendedWhileHidden) {
      suspendedWhileHidden = false;
      audio.resume();
    }
  });

  // While a game is being played (the game says so with "vexilor-playing") the screen stays
  // awake, where the browser has a wake lock to give. The browser drops the lock when the page is
  // hidden; it is taken again when the page is seen with a game still being played.
  var wakeLock = null;
  var askingForWakeLock = false;
  var playing = false;
  function keepAwake() {
    if (!playing || wakeLock || askingForWakeLock || document.hidden || !navigator.wakeLock) {
      return;
    }
    askingForWakeLock = true;
    navigator.wakeLock.request("screen").then(
      function (lock) {
        askingForWakeLock = false;
        wakeLock = lock;
        lock.addEventListener("release", function () {
          if (wakeLock === lock) {
            wakeLock = null;
          }
        });
        if (!playing) {
          letSleep();
        }
      },
      function () {
        // Refused (no permission, a battery saver): the game plays on all the same.
        askingForWakeLock = false;
      }
    );
  }
  function letSleep() {
    if (wakeLock) {
      var lock = wakeLock;
      wakeLock = null;
      lock.release().catch(function () {});
    }
  }
  window.addEventListener("vexilor-playing", function (event) {
    playing = event.detail;
    if (playing) {
      keepAwake();
    } else {
      letSleep();
    }
  });
  document.addEventListener("visibilitychange", keepAwake);

  // The site's storage, where the record is, asked to be kept rather than cleared when the
  // browser runs short of room: once, on the start or game-over screen, never during play, and
  // only where asking shows the player nothing. Chromium and Safari decide by themselves; Firefox
  // shows a prompt (which would take the focus and let go of held keys), so it is asked there
  // only when already granted.
  var storageAsked = false;
  function keepStorage() {
    var storage = navigator.storage;
    if (storageAsked || playing || !storage || typeof storage.persist !== "function") {
      return;
    }
    storageAsked = true;
    var prompts = /\bFirefox\//.test(navigator.userAgent);
    var granted = navigator.permissions
      ? navigator.permissions.query({ name: "persistent-storage" }).then(function (status) {
          return status.state === "granted";
        })
      : Promise.resolve(false);
    granted
      .catch(function () {
        return false;
      })
      .then(function (alreadyGranted) {
        if (playing) {
          // The answer came during play: asked again on the next screen between games.
          storageAsked = false;
        } else if (alreadyGranted || !prompts) {
          return storage.persist();
        }
      })
      .catch(function () {});
  }
  Module["postRun"] = [].concat(Module["postRun"] || [], keepStorage);
  window.addEventListener("vexilor-playing", function (event) {
    if (!event.detail) {
      keepStorage();
    }
  });
})();
