// The test build's scripting seam (VEXILOR_WEB_SEAM), for the browser tests: window.vexilorSeam.
// The page that ships has none of this. docs/testing.md describes each function.
(function () {
  function handle() {
    return Module["vexilorSeamHandle"];
  }
  function call(name, returns, types, args) {
    return ccall(name, returns, ["number"].concat(types), [handle()].concat(args));
  }
  window.vexilorSeam = {
    ready: function () {
      return handle() !== undefined;
    },
    hold: function (held) {
      call("vexilor_seam_hold", null, ["number"], [held ? 1 : 0]);
    },
    step: function (passes) {
      call("vexilor_seam_step", null, ["number"], [passes === undefined ? 1 : passes]);
    },
    passes: function () {
      return call("vexilor_seam_passes", "number", [], []);
    },
    calls: function () {
      return call("vexilor_seam_calls", "number", [], []);
    },
    setTicks: function (milliseconds) {
      call("vexilor_seam_set_ticks", null, ["number"], [milliseconds]);
    },
    seedDraws: function (seed) {
      call("vexilor_seam_seed_draws", null, ["number"], [seed]);
    },
    pushDraw: function (value) {
      call("vexilor_seam_push_draw", null, ["number"], [value]);
    },
    key: function (pressed, symbol) {
      call("vexilor_seam_key", null, ["number", "number"], [pressed ? 1 : 0, symbol]);
    },
    click: function (x, y, button) {
      call("vexilor_seam_click", null, ["number", "number", "number"],
           [x, y, button === undefined ? 1 : button]);
    },
    pointer: function (x, y) {
      call("vexilor_seam_pointer", null, ["number", "number"], [x, y]);
    },
    // The next pass writes the record file with the text, then throws.
    failNextPass: function (recordText) {
      call("vexilor_seam_fail_next_pass", null, ["string"], [recordText]);
    },
    // The record the game's own reader finds in a text, as a decimal string.
    readRecord: function (text) {
      return call("vexilor_seam_read_record", "string", ["string"], [text]);
    },
    state: function () {
      return call("vexilor_seam_state", "string", [], []);
    },
    // A replay's text can be larger than the stack that ccall copies strings onto.
    replay: function (text) {
      var size = lengthBytesUTF8(text) + 1;
      var copy = _malloc(size);
      try {
        stringToUTF8(text, copy, size);
        return call("vexilor_seam_replay", "string", ["number"], [copy]);
      } finally {
        _free(copy);
      }
    },
  };
})();
