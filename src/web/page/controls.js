// The touch controls: left, right and fire, drawn by the page beside the field on a touch
// screen, and a button that asks for full screen.
//
// They are shown when the page sees a touch pointer: the device's main pointer is coarse, or a
// finger touches the page. With a keyboard and a mouse they stay hidden and nothing changes.
//
// A control is held while at least one finger rests on it, and the game sees its key held
// (left A, right D, fire Space) through Module.vexilorControl, which the game gives the page when
// it starts: real key presses and releases, as the keyboard's. Every finger counts on its own
// (hold right and tap fire). A finger that slides off a control lets it go, and onto another
// holds that one. A cancelled touch, a hidden page or a page that loses the focus lets every
// control go. A tap on the field is the game's own business: a press where it is seen.
"use strict";

(function () {
  var page = document.getElementById("page");
  var panels = Array.prototype.slice.call(document.querySelectorAll(".controls"));
  var controls = Array.prototype.slice.call(document.querySelectorAll("[data-control]"));
  var fullScreen = document.getElementById("full-screen");
  var coarse = window.matchMedia("(pointer: coarse)");
  var touched = false;
  var shown = false;
  // The control under each finger that came down on the controls' panels (null between
  // controls), by pointer id.
  var fingers = new Map();

  function tell(control, held) {
    control.classList.toggle("held", held);
    var game = Module["vexilorControl"];
    if (game) {
      game(control.dataset.control, held);
    }
  }

  function fingersOn(control) {
    var count = 0;
    fingers.forEach(function (on) {
      if (on === control) {
        count += 1;
      }
    });
    return count;
  }

  function moveFinger(id, control) {
    var before = fingers.has(id) ? fingers.get(id) : null;
    fingers.set(id, control);
    if (before === control) {
      return;
    }
    if (before && fingersOn(before) === 0) {
      tell(before, false);
    }
    if (control && fingersOn(control) === 1) {
      tell(control, true);
    }
  }

  function liftFinger(id) {
    var before = fingers.has(id) ? fingers.get(id) : null;
    fingers.delete(id);
    if (before && fingersOn(before) === 0) {
      tell(before, false);
    }
  }

  function letAllGo() {
    fingers.clear();
    controls.forEach(function (control) {
      tell(control, false);
    });
  }

  function controlAt(x, y) {
    for (var i = 0; i < controls.length; i += 1) {
      var box = controls[i].getBoundingClientRect();
      if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) {
        return controls[i];
      }
    }
    return null;
  }

  function inPanels(x, y) {
    return panels.some(function (panel) {
      var box = panel.getBoundingClientRect();
      return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    });
  }

  function showFullScreen() {
    var able = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    var full = document.fullscreenElement || document.webkitFullscreenElement;
    fullScreen.hidden = !(shown && able && !full);
  }

  function show(yes) {
    if (yes === shown) {
      return;
    }
    shown = yes;
    page.classList.toggle("touch", yes);
    panels.forEach(function (panel) {
      panel.hidden = !yes;
    });
    if (!yes) {
      letAllGo();
    }
    showFullScreen();
  }

  show(coarse.matches);
  coarse.addEventListener("change", function () {
    show(coarse.matches || touched);
  });

  document.addEventListener(
    "pointerdown",
    function (event) {
      if (event.pointerType === "touch" && !touched) {
        touched = true;
        show(true);
      }
      if (!shown || event.target === fullScreen || !inPanels(event.clientX, event.clientY)) {
        return;
      }
      // No focus change, text selection or emulated mouse press from a finger on a control.
      event.preventDefault();
      moveFinger(event.pointerId, controlAt(event.clientX, event.clientY));
    },
    true
  );
  document.addEventListener(
    "pointermove",
    function (event) {
      if (fingers.has(event.pointerId)) {
        moveFinger(event.pointerId, controlAt(event.clientX, event.clientY));
      }
    },
    true
  );
  document.addEventListener("pointerup", function (event) {
    liftFinger(event.pointerId);
  }, true);
  // A touch the browser takes back (a gesture of its own, a call coming in) lets every control
  // go, so that the ship never goes on moving by itself.
  document.addEventListener("pointercancel", letAllGo, true);
  document.addEventListener("touchcancel", letAllGo, true);
  window.addEventListener("blur", letAllGo);
  window.addEventListener("pagehide", letAllGo);
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) {
      letAllGo();
    }
  });
  // No long press's menu while the controls are shown.
  page.addEventListener("contextmenu", function (event) {
    if (shown) {
      event.preventDefault();
    }
  });

  // Full screen is asked for by the button; leaving it is the browser's own gesture (back,
  // a swipe, Esc), after which the button shows again.
  fullScreen.addEventListener("click", function () {
    var root = document.documentElement;
    var ask = root.requestFullscreen || root.webkitRequestFullscreen;
    if (ask) {
      var asked = ask.call(root, { navigationUI: "hide" });
      if (asked && asked.catch) {
        asked.catch(function () {});
      }
    }
  });
  document.addEventListener("fullscreenchange", showFullScreen);
  document.addEventListener("webkitfullscreenchange", showFullScreen);
})();
