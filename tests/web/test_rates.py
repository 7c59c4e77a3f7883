"""The page's passes on screens of other rates than 60 Hz: the browser's frame calls are made by
a script of the test's own, in place of the page's requestAnimationFrame, at the timestamps a
screen of the rate would give, so the passes are counted per second of those timestamps and no
wall clock (and no busy machine) comes into it."""

import unittest

from harness import SHIP_START_X, SHIP_Y, GamePage, PageTest, find_sprite, sprite

# Until paced, every frame call is the browser's own; once paced (vexilorTestPace(hz)), a frame
# callback asked for is kept until the test hands out frames (vexilorTestFrames(n)), each at a
# timestamp 1000/hz ms after the one before. A call the browser makes for a request from before
# is kept for the test's frames too.
PACED_FRAMES = r"""
(() => {
  const real = window.requestAnimationFrame.bind(window);
  let paced = null;
  let waiting = [];
  let ids = 0;
  window.requestAnimationFrame = function (callback) {
    if (paced) {
      waiting.push(callback);
      return --ids;
    }
    return real((time) => (paced ? waiting.push(callback) : callback(time)));
  };
  window.vexilorTestPace = function (hz, from) {
    paced = { period: 1000 / hz, time: from };
  };
  window.vexilorTestWaiting = function () {
    return waiting.length;
  };
  window.vexilorTestFrames = function (count) {
    for (let i = 0; i < count; i++) {
      paced.time += paced.period;
      const due = waiting;
      waiting = [];
      for (const callback of due) callback(paced.time);
    }
  };
})();
"""


class ScreenRates(PageTest):
    def setUp(self):
        self.paced_script = self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=PACED_FRAMES)[
            "identifier"
        ]
        super().setUp()

    def tearDown(self):
        self.browser.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=self.paced_script)

    def frames(self, count):
        """Hands the page count frames; gives the passes run in them."""
        before = self.page.seam("passes")
        self.browser.js("window.vexilorTestFrames(arguments[0]);", count)
        return self.page.seam("passes") - before

    def test_sixty_passes_a_second_and_three_pixels_a_pass_at_30_50_and_144_hz(self):
        for hz in (30, 50, 144):
            with self.subTest(hz=hz):
                if hz != 30:
                    self.page = GamePage(self.browser, self.server).open()
                self.page.start_game()
                # Far on from the browser's own timestamps: the first paced frame starts a new
                # schedule, and the next second settles into it.
                self.browser.js("window.vexilorTestPace(arguments[0], performance.now() + 60000);", hz)
                self.browser.wait_for(
                    lambda: self.browser.js("return window.vexilorTestWaiting();") > 0,
                    "the page asked for no frame",
                )
                self.frames(hz)
                x = int(self.page.state()["player"].split(",")[0])
                # D held through one second of the screen's frames, then two seconds more.
                self.page.player.key("d", True)
                held = self.frames(hz)
                self.page.player.key("d", False)
                after = [self.frames(hz), self.frames(hz)]
                for passes in [held] + after:
                    self.assertAlmostEqual(passes, 60, delta=1)
                self.assertAlmostEqual(held + sum(after), 180, delta=1)
                state = self.page.state()
                self.assertEqual(state["player"], f"{x + 3 * held},{SHIP_Y},0")
                # And the picture shown is the last pass's.
                self.assertEqual(find_sprite(self.page.picture(), sprite("pewpew.png"), SHIP_Y), [x + 3 * held])
                self.assertEqual(x, SHIP_START_X)


if __name__ == "__main__":
    unittest.main()
