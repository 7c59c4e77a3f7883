"""A controller in the page: the browser's controller list stood in for by a script of the test's
own (navigator.getGamepads replaced; gamepadconnected and gamepaddisconnected sent as a browser
sends them), run before the page's own where the driver can, so that a pad's buttons and stick
are set as a player's hands set them; the game's state read through the seam."""

import time
import unittest

import harness
import test_keys
from harness import PageTest

# The stand-in: up to four pads, as browsers list them, each a plain object with the fields of a
# Gamepad. A browser shows a page no pad until a button is pressed on one, and from then on lists
# each pad as it is plugged in: plug() brings one with a button down, or with none (button null).
STAND_IN = r"""
if (!window.vexilorTestPads) {
  const pads = [null, null, null, null];
  Object.defineProperty(Navigator.prototype, "getGamepads", {
    configurable: true, writable: true, value: function getGamepads() { return pads.slice(); },
  });
  const tell = (kind, pad) => {
    const event = new Event(kind);
    Object.defineProperty(event, "gamepad", {value: pad});
    window.dispatchEvent(event);
  };
  const touched = (pad) => { pad.timestamp = performance.now(); };
  window.vexilorTestPads = {
    plug(index, button, buttons, axes, mapping) {
      const pad = {
        id: "Vexilor's test pad", index, connected: true, mapping, timestamp: 0,
        axes: new Array(axes).fill(0),
        buttons: Array.from({length: buttons}, () => ({pressed: false, touched: false, value: 0})),
      };
      if (button !== null) pad.buttons[button] = {pressed: true, touched: true, value: 1};
      touched(pad);
      pads[index] = pad;
      tell("gamepadconnected", pad);
    },
    pull(index, quietly) {
      const pad = pads[index];
      pads[index] = null;
      pad.connected = false;
      if (!quietly) tell("gamepaddisconnected", pad);
    },
    button(index, button, pressed) {
      pads[index].buttons[button] = {pressed, touched: pressed, value: pressed ? 1 : 0};
      touched(pads[index]);
    },
    stick(index, x) {
      pads[index].axes[0] = x;
      touched(pads[index]);
    },
  };
}
"""

SOUTH, START, LEFT, RIGHT = 0, 9, 14, 15
# A pad with the "standard" mapping, and one of its own that has only 12 buttons and 2 axes
# (no d-pad at 14 and 15): read by the same numbers where it has them.
STANDARD = (17, 4, "standard")
OWN = (12, 2, "")

# One table for the controller: a case's name, the screen it begins on ("start" or "play"), and
# its steps: what the player's hands do to a pad, and what the game then does.
#   ("plug", pad, button[, kind])   a pad comes with the button held (None: with none held); the
#                                   page's first pad is shown to it by that press
#   ("press" | "release", pad, button)    ("stick", pad, x)
#   ("pull", pad)    pulled out: gone from the list, and gamepaddisconnected sent
#   ("vanish", pad)  gone from the list with no event
#   ("hide",)        another tab in front for a moment, then the page again
#   ("ends",)        the game played on by the page's own passes, its clock run fast, until the
#                    wave comes down and the game is over; the clock then stands still
#   ("later", ms)    the clock moved on
#   ("goes", 1 | -1)  ("stops",)  ("stays",)  ("fires",)  ("plays",)  ("idle",)  ("over",)
#   ("restarts",)
CASES = (
    ("start: the south button's first press shows the pad and presses START", "start",
     (("plug", 0, SOUTH), ("plays",))),
    ("start: Start presses START", "start", (("plug", 0, START), ("plays",))),
    ("move: the d-pad's right and left, each stopping when let go", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("release", 0, RIGHT), ("stops",),
      ("press", 0, LEFT), ("goes", -1), ("release", 0, LEFT), ("stops",))),
    ("move: the stick past its dead zone", "play",
     (("plug", 0, START), ("stick", 0, 0.9), ("goes", 1), ("stick", 0, 0.0), ("stops",),
      ("stick", 0, -0.9), ("goes", -1), ("stick", 0, 0.0), ("stops",))),
    ("the dead zone: a stick resting inside it moves nothing", "play",
     (("plug", 0, START), ("stick", 0, 0.2), ("stays",), ("stick", 0, -0.2), ("stays",))),
    ("fire: the south button", "play", (("plug", 0, START), ("press", 0, SOUTH), ("fires",))),
    ("a pad of its own mapping: the same numbers where it has them", "play",
     (("plug", 0, START, OWN), ("stick", 0, 0.9), ("goes", 1), ("stick", 0, 0.0), ("stops",),
      ("press", 0, SOUTH), ("fires",))),
    ("pulled out while holding right: the ship stops", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("pull", 0), ("stops",))),
    ("gone from the list with no word: the ship stops", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("vanish", 0), ("stops",))),
    ("plugged in again: it plays", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("pull", 0), ("stops",), ("plug", 0, None),
      ("press", 0, LEFT), ("goes", -1))),
    ("two pads at once play as one player", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("plug", 1, None), ("press", 1, LEFT), ("goes", -1),
      ("release", 1, LEFT), ("stops",), ("press", 0, SOUTH), ("fires",))),
    ("start: a pad plugged in holding south starts nothing until let go and pressed again",
     "start",
     (("plug", 0, LEFT), ("release", 0, LEFT), ("plug", 1, SOUTH), ("idle",),
      ("release", 1, SOUTH), ("idle",), ("press", 1, SOUTH), ("plays",))),
    ("a pad plugged in holding right moves nothing until let go and pressed again", "play",
     (("plug", 0, START), ("release", 0, START), ("plug", 1, RIGHT), ("stays",),
      ("release", 1, RIGHT), ("press", 1, RIGHT), ("goes", 1))),
    ("the page hidden lets every control go: held ones count again once pressed again", "play",
     (("plug", 0, RIGHT), ("goes", 1), ("hide",), ("stops",), ("release", 0, RIGHT),
      ("press", 0, RIGHT), ("goes", 1))),
    ("restart: the south button held as the game ends does not restart it; its next press does",
     "play",
     (("plug", 0, START), ("release", 0, START), ("press", 0, SOUTH), ("ends",), ("over",),
      ("release", 0, SOUTH), ("over",), ("later", 1000), ("press", 0, SOUTH), ("restarts",))),
    ("restart: a press as the screen comes counts neither then nor later; one a moment on does",
     "play",
     (("plug", 0, START), ("release", 0, START), ("ends",), ("press", 0, SOUTH), ("over",),
      ("later", 1000), ("over",), ("release", 0, SOUTH), ("press", 0, SOUTH), ("restarts",))),
    ("restart: Start presses RESTART", "play",
     (("plug", 0, START), ("release", 0, START), ("ends",), ("later", 1000), ("press", 0, START),
      ("restarts",))),
)


class Controller(test_keys.ShipChecks, PageTest):
    engines = harness.engines.ALL

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The stand-in goes before the page's own scripts; where the driver cannot (WebKit), in
        # as soon as the page has loaded: the page asks the browser for its list at every frame.
        cls.late = not cls.browser.add_init_script(STAND_IN)

    def setUp(self):
        pass

    def begin(self, screen):
        """The page opened afresh, with no pad shown to it yet, on the screen named."""
        self.page = harness.GamePage(self.browser, self.server).open()
        if self.late:
            self.browser.js(STAND_IN)
        if screen == "play":
            self.page.start_game()

    def frames(self, count=3):
        """Waits for the page to have drawn that many frames: it reads the pads once a frame."""
        self.browser.js_async(
            "const done = arguments[1]; let left = arguments[0];"
            "(function next() { if (--left < 0) done(); else requestAnimationFrame(next); })();",
            count,
        )

    def stays(self):
        """The ship stands still over 20 passes."""
        before = self.ship()
        passes = self.page.seam("passes")
        self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
        self.assertEqual(before[1], 0)
        self.assertEqual(self.ship(), before)

    def flags(self):
        state = self.page.state()
        return state["game_started"], state["gameOver"]

    def hide(self):
        """Another tab in front for a moment hides the page. WebKit's driver opens a window, not
        a tab, and with no window manager the page stays seen: there the browser's word that
        the page is hidden is stood in for."""
        self.browser.js(
            "window.vexilorTestSeen = [];"
            "document.addEventListener('visibilitychange', () => vexilorTestSeen.push(document.hidden));"
        )
        if self.browser.name == "webkit":
            self.browser.js(
                "const say = (hidden) => {"
                "  Object.defineProperty(document, 'hidden', {value: hidden, configurable: true});"
                "  Object.defineProperty(document, 'visibilityState',"
                "                        {value: hidden ? 'hidden' : 'visible', configurable: true});"
                "  document.dispatchEvent(new Event('visibilitychange'));"
                "};"
                "say(true); setTimeout(() => { say(false); delete document.hidden; delete document.visibilityState; }, 500);"
            )
        else:
            handle = self.browser.handle()
            tab = self.browser.new_window("tab")
            time.sleep(0.5)
            if self.browser.name == "firefox":
                self.browser.bidi.command("browsingContext.close", context=tab)
            else:
                self.browser.driver.close()
            self.browser.switch_to(handle)
        self.browser.wait_for(
            lambda: self.browser.js("return vexilorTestSeen.join()") == "true,false",
            "the page was not hidden and shown again",
            timeout=10,
        )

    def end_game(self):
        """The page's passes made with the clock a second further on each time, so that the wave
        comes down, until the pass that ends the game; the clock then stands still there."""
        self.page.seam("hold", True)
        self.browser.js(
            "const seam = window.vexilorSeam; let now = 1000000;"
            "for (let i = 0; i < 4000; i += 1) {"
            "  now += 1000; seam.setTicks(now); seam.step(1);"
            "  if (/gameOver=1/.test(seam.state())) break;"
            "}"
            "window.vexilorTestNow = now;"
        )
        self.page.seam("hold", False)
        self.browser.wait_for(lambda: self.flags() == ("1", "1"), "the game did not end")

    def step(self, action, *args):
        pads = "window.vexilorTestPads."
        if action == "plug":
            pad, button = args[0], args[1]
            buttons, axes, mapping = args[2] if len(args) > 2 else STANDARD
            self.browser.js(pads + "plug(...arguments);", pad, button, buttons, axes, mapping)
        elif action in ("press", "release"):
            self.browser.js(pads + "button(...arguments);", args[0], args[1], action == "press")
        elif action == "stick":
            self.browser.js(pads + "stick(...arguments);", *args)
        elif action in ("pull", "vanish"):
            self.browser.js(pads + "pull(...arguments);", args[0], action == "vanish")
        elif action == "hide":
            self.hide()
        elif action == "later":
            self.browser.js("window.vexilorSeam.setTicks(window.vexilorTestNow += arguments[0]);", args[0])
            return
        elif action == "goes":
            self.goes(args[0])
            return
        elif action == "stops":
            self.stops()
            return
        elif action == "stays":
            self.stays()
            return
        elif action == "fires":
            self.browser.wait_for(lambda: self.page.state()["bullet"].endswith(",fire"), "no shot was fired")
            return
        elif action == "plays":
            self.browser.wait_for(lambda: self.flags() == ("1", "0"), "no game began")
            return
        elif action == "ends":
            self.end_game()
            return
        elif action == "idle":
            passes = self.page.seam("passes")
            self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
            self.assertEqual(self.flags(), ("0", "0"))
            return
        elif action == "over":
            passes = self.page.seam("passes")
            self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
            self.assertEqual(self.flags(), ("1", "1"))
            return
        elif action == "restarts":
            self.browser.wait_for(lambda: self.flags() == ("0", "0"), "no restart: the start screen did not come")
            return
        else:
            raise ValueError(action)
        # What the hands did is read at the page's next frame.
        self.frames()

    def test_the_whole_game_with_a_controller(self):
        for name, screen, steps in CASES:
            with self.subTest(name):
                self.begin(screen)
                for one in steps:
                    self.step(*one)


if __name__ == "__main__":
    unittest.main()
