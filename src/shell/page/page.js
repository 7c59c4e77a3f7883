// The page around the game: the module's settings, keyboard focus, and sound only while the
// page is seen. Loaded before vexilor.js.
"use strict";

var Module = {
  canvas: document.getElementById("canvas"),
};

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
})();
