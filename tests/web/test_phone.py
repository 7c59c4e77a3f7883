"""The page on a phone, in Chromium's device emulation (a 390 x 844 screen upright and on its side,
three device pixels to a CSS pixel, a touch screen): the touch controls beside the field, a game
played by touch events sent through the DevTools protocol, and no page gesture in the way.

The test build's seam only counts passes and tells the game's state; every touch is a real one."""

import time
import unittest

import harness
from harness import DESKTOP, PHONE_ON_ITS_SIDE, PHONE_UPRIGHT, SHIP_START_X, GamePage

PHONES = {"upright": PHONE_UPRIGHT, "on its side": PHONE_ON_ITS_SIDE}
CONTROLS = ("left", "right", "fire")

BOXES = """
const box = (element) => {
  if (!element || element.hidden || element.closest("[hidden]")) return null;
  const r = element.getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? [r.left, r.top, r.width, r.height] : null;
};
const boxes = {canvas: box(document.querySelector("#canvas")),
               stage: box(document.querySelector("#stage")),
               "full screen": box(document.querySelector("#full-screen"))};
for (const control of document.querySelectorAll("[data-control]")) {
  boxes[control.dataset.control] = box(control);
}
return boxes;
"""

# Notes, taken in the page as they happen, of every pointer going down or up (with the passes
# run so far), so that the time the DevTools calls take on a busy machine does not count.
POINTER_NOTES = """
window.vexilorTestPointers = [];
for (const kind of ["pointerdown", "pointerup", "pointercancel"]) {
  window.addEventListener(kind, (e) => {
    window.vexilorTestPointers.push([kind, e.pointerId, vexilorSeam.passes()]);
  }, true);
}
"""


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class Fingers:
    """Fingers on the page's touch screen (Input.dispatchTouchEvent). A touch or a move names
    every finger down, and Chromium sends the page a touch for each that came or moved since the
    one before; a lift names the fingers lifted; a cancel names none and takes them all."""

    def __init__(self, page):
        self.page = page
        self.down = {}

    def centre(self, control):
        left, top, width, height = self.page.browser.js(BOXES)[control]
        return left + width / 2, top + height / 2

    def _send(self, kind, fingers=None):
        fingers = self.down if fingers is None else fingers
        points = [{"x": x, "y": y, "id": ident} for ident, (x, y) in sorted(fingers.items())]
        self.page.browser.cdp("Input.dispatchTouchEvent", type=kind, touchPoints=points)

    def put(self, ident, where):
        """A finger down on a control (by name) or at a point of the page."""
        self.down[ident] = self.centre(where) if isinstance(where, str) else where
        self._send("touchStart")

    def slide(self, ident, where, steps=4):
        x0, y0 = self.down[ident]
        x1, y1 = self.centre(where) if isinstance(where, str) else where
        for step in range(1, steps + 1):
            self.down[ident] = (x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps)
            self._send("touchMove")

    def lift(self, ident):
        self._send("touchEnd", {ident: self.down.pop(ident)})

    def cancel(self):
        self.down = {}
        self._send("touchCancel", {})

    def tap(self, where, ident=9):
        self.put(ident, where)
        self.lift(ident)


class PhoneTest(harness.PageTest):
    def setUp(self):
        # Each test opens the page itself, on the screen it is about.
        pass

    def open(self, device):
        page = GamePage(self.browser, self.server, viewport=device).open(wait=False)
        self.browser.wait_for(
            lambda: self.browser.js("return document.readyState === 'complete'"), "the page did not load"
        )
        self.browser.wait_for(lambda: page.seam("ready") and page.seam("passes") > 0, "the game did not start")
        return page

    def start_by_touch(self, page):
        """Taps START where the page shows it, and waits for the new game's ship."""
        Fingers(page).tap(page.player.page_point(*harness.START_CLICK))
        self.browser.wait_for(lambda: page.state()["game_started"] == "1", "a tap on START started no game")
        self.assertEqual(self.ship_x(page), SHIP_START_X)

    @staticmethod
    def ship_x(page):
        return int(page.state()["player"].split(",")[0])

    def assert_stays(self, page, what):
        x = self.ship_x(page)
        time.sleep(0.4)
        self.assertEqual(self.ship_x(page), x, what)


class Controls(PhoneTest):
    def test_shown_beside_the_field_large_enough_and_apart_from_it(self):
        for name, device in PHONES.items():
            with self.subTest(phone=name):
                self.open(device)
                boxes = self.browser.js(BOXES)
                canvas, stage = boxes["canvas"], boxes["stage"]
                width, height = device["width"], device["height"]
                # The field is letterboxed into its stage, whole.
                self.assertGreaterEqual(canvas[0], stage[0] - 0.01)
                self.assertGreaterEqual(canvas[1], stage[1] - 0.01)
                self.assertLessEqual(canvas[0] + canvas[2], stage[0] + stage[2] + 0.01)
                self.assertLessEqual(canvas[1] + canvas[3], stage[1] + stage[3] + 0.01)
                self.assertAlmostEqual(canvas[2] / canvas[3], harness.WIDTH / harness.HEIGHT, delta=0.01)
                for control in CONTROLS + ("full screen",):
                    box = boxes[control]
                    self.assertIsNotNone(box, f"{control} is not shown")
                    self.assertGreaterEqual(min(box[2], box[3]), 48, f"{control} is too small: {box}")
                    self.assertFalse(overlap(box, canvas), f"{control} {box} covers the field {canvas}")
                    self.assertFalse(overlap(box, stage), f"{control} {box} is in the field's stage {stage}")
                    self.assertTrue(
                        box[0] >= 0 and box[1] >= 0 and box[0] + box[2] <= width and box[1] + box[3] <= height,
                        f"{control} {box} is off the screen",
                    )
                for one in CONTROLS:
                    for other in CONTROLS:
                        if one < other:
                            self.assertFalse(overlap(boxes[one], boxes[other]), f"{one} and {other} overlap")
                if device is PHONE_UPRIGHT:
                    # Below the field, which keeps the screen's whole width.
                    self.assertAlmostEqual(canvas[2], width, delta=1)
                    for control in CONTROLS:
                        self.assertGreaterEqual(boxes[control][1], canvas[1] + canvas[3])
                else:
                    # At its two sides: moving at the left, fire at the right; the field keeps
                    # the screen's whole height.
                    self.assertAlmostEqual(canvas[3], height, delta=1)
                    for control in ("left", "right"):
                        self.assertLessEqual(boxes[control][0] + boxes[control][2], canvas[0])
                    self.assertGreaterEqual(boxes["fire"][0], canvas[0] + canvas[2])

    def test_none_on_a_desktop(self):
        self.open(DESKTOP)
        boxes = self.browser.js(BOXES)
        for control in CONTROLS + ("full screen",):
            self.assertIsNone(boxes[control], f"{control} is shown on a desktop")
        self.assertEqual(boxes["canvas"], [0, 0, harness.WIDTH, harness.HEIGHT])


class TouchPlay(PhoneTest):
    def test_a_tap_on_start_starts_a_game(self):
        for name, device in PHONES.items():
            with self.subTest(phone=name):
                page = self.open(device)
                self.assertEqual(page.state()["game_started"], "0")
                self.start_by_touch(page)
                self.assertEqual(page.state()["gameOver"], "0")

    def test_holding_right_moves_the_ship_three_pixels_a_pass_and_lifting_stops_it(self):
        for name, device in PHONES.items():
            with self.subTest(phone=name):
                page = self.open(device)
                self.start_by_touch(page)
                self.browser.js(POINTER_NOTES)
                fingers = Fingers(page)
                fingers.put(1, "right")
                time.sleep(1.0)
                # A second, and on a busy machine as long as 45 passes take.
                pressed = next(n[2] for n in self.browser.js("return window.vexilorTestPointers;"))
                self.browser.wait_for(lambda: page.seam("passes") >= pressed + 45, "the passes stopped")
                fingers.lift(1)
                time.sleep(0.2)
                notes = self.browser.js("return window.vexilorTestPointers;")
                self.assertEqual([n[0] for n in notes], ["pointerdown", "pointerup"])
                released = notes[1][2]
                # The pass after the touch takes it and moves; so does every pass up to the
                # lift, and the pass after the lift takes it and stays.
                held_passes = released - pressed
                self.assertGreaterEqual(held_passes, 45)
                self.assertEqual(self.ship_x(page) - SHIP_START_X, 3 * held_passes)
                self.assert_stays(page, "the ship moved on after the finger was lifted")

    def right_held_in_a_game(self, device):
        """A game started by touch, with finger 1 holding right for a moment."""
        page = self.open(device)
        self.start_by_touch(page)
        fingers = Fingers(page)
        fingers.put(1, "right")
        time.sleep(0.3)
        return page, fingers

    def test_right_held_with_fire_tapped_shoots_while_moving(self):
        page, fingers = self.right_held_in_a_game(PHONE_UPRIGHT)
        self.assertEqual(page.state()["bullet"].split(",")[3], "ready")
        fingers.put(2, "fire")
        fingers.lift(2)
        self.browser.wait_for(lambda: page.state()["bullet"].split(",")[3] == "fire", "fire shot nothing")
        moving_from = self.ship_x(page)
        time.sleep(0.3)
        self.assertGreater(self.ship_x(page), moving_from, "the ship stopped when fire was tapped")
        fingers.lift(1)
        self.assert_stays(page, "the ship moved on after the finger was lifted")

    def test_a_finger_that_slides_off_lets_go_and_onto_another_control_holds_that(self):
        page, fingers = self.right_held_in_a_game(PHONE_ON_ITS_SIDE)
        right_to = self.ship_x(page)
        self.assertGreater(right_to, SHIP_START_X)
        fingers.slide(1, "left")
        time.sleep(0.3)
        self.assertLess(self.ship_x(page), right_to, "the finger slid onto left, and the ship did not turn")
        # Off the controls, into the field: the finger lets go.
        fingers.slide(1, page.player.page_point(363, 300))
        self.assert_stays(page, "the ship moved on after the finger slid off the controls")
        fingers.lift(1)

    def test_a_cancelled_touch_lets_every_control_go(self):
        page, fingers = self.right_held_in_a_game(PHONE_UPRIGHT)
        # Right held, and fire too: both are let go.
        fingers.put(2, "fire")
        time.sleep(0.1)
        fingers.cancel()
        self.assertEqual(self.browser.js("return document.querySelectorAll('.held').length"), 0)
        self.assert_stays(page, "the ship moved on after the touch was cancelled")
        # The next touch works as ever.
        stopped_at = self.ship_x(page)
        fingers.put(3, "left")
        time.sleep(0.3)
        fingers.lift(3)
        self.assertLess(self.ship_x(page), stopped_at)


# Every wake lock the page asks for, as the browser answers it (a script the browser runs before
# the page's); with no_wake_lock, the browser has none to give.
WAKE_LOCK_NOTES = """
window.vexilorTestWakeLocks = [];
if (navigator.wakeLock) {
  const request = navigator.wakeLock.request.bind(navigator.wakeLock);
  navigator.wakeLock.request = (type) => {
    const note = {type: type, held: false, released: false, error: null};
    window.vexilorTestWakeLocks.push(note);
    return request(type).then((lock) => {
      note.held = true;
      lock.addEventListener("release", () => { note.released = true; });
      return lock;
    }, (error) => { note.error = error.name; throw error; });
  };
}
"""
NO_WAKE_LOCK = "delete Navigator.prototype.wakeLock;"


class WakeLockTest(PhoneTest):
    def before_the_page(self, source):
        script = self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=source)["identifier"]
        self.addCleanup(self.browser.cdp, "Page.removeScriptToEvaluateOnNewDocument", identifier=script)

    def locks(self):
        return self.browser.js("return window.vexilorTestWakeLocks;")

    def allow_wake_lock(self):
        self.browser.cdp(
            "Browser.grantPermissions", origin=self.server.url().rstrip("/"), permissions=["wakeLockScreen"]
        )


class WakeLock(WakeLockTest):
    def test_the_screen_is_kept_awake_while_a_game_is_played(self):
        self.before_the_page(WAKE_LOCK_NOTES)
        self.allow_wake_lock()
        page = self.open(PHONE_UPRIGHT)
        time.sleep(0.3)
        self.assertEqual(self.locks(), [], "the screen was kept awake on the start screen")
        self.start_by_touch(page)
        self.browser.wait_for(lambda: [n["held"] for n in self.locks()] == [True], "no wake lock while playing")
        self.assertEqual(self.locks()[0]["type"], "screen")

    def test_a_browser_without_wake_lock_plays_all_the_same(self):
        self.before_the_page(NO_WAKE_LOCK)
        seen_before = len(self.browser.read_console())
        page = self.open(PHONE_UPRIGHT)
        self.assertFalse(self.browser.js("return 'wakeLock' in navigator"))
        self.start_by_touch(page)
        fingers = Fingers(page)
        fingers.put(1, "right")
        time.sleep(0.3)
        fingers.lift(1)
        self.assertGreater(self.ship_x(page), SHIP_START_X)
        self.assertEqual(harness.page_entries(self.browser.read_console()[seen_before:]), [])


class HiddenPage(WakeLockTest):
    """In a browser of its own: after another tab has been in front, Chromium may miss the first
    tap of a page opened next in the same tab."""

    def test_a_hidden_page_lets_every_control_go_and_keeps_the_screen_awake_again_when_seen(self):
        self.before_the_page(WAKE_LOCK_NOTES)
        self.allow_wake_lock()
        page = self.open(PHONE_UPRIGHT)
        self.start_by_touch(page)
        self.browser.wait_for(lambda: [n["held"] for n in self.locks()] == [True], "no wake lock while playing")
        fingers = Fingers(page)
        fingers.put(1, "right")
        fingers.put(2, "fire")
        time.sleep(0.3)
        # Another tab in front hides the page for a moment.
        self.browser.js(
            "window.vexilorTestSeen = [];"
            "document.addEventListener('visibilitychange', () => vexilorTestSeen.push(document.hidden));"
        )
        handle = self.browser.driver.current_window_handle
        self.browser.driver.switch_to.new_window("tab")
        time.sleep(0.5)
        self.browser.driver.close()
        self.browser.switch_to(handle)
        self.browser.wait_for(
            lambda: self.browser.js("return vexilorTestSeen.join()") == "true,false",
            "the page was not hidden and shown again",
            timeout=5,
        )
        self.assertEqual(self.browser.js("return document.querySelectorAll('.held').length"), 0)
        self.assert_stays(page, "the ship moved on after the page was hidden")
        # Hidden, the browser let the lock go; seen again with the game in play, it is taken again.
        self.browser.wait_for(
            lambda: [(n["held"], n["released"]) for n in self.locks()] == [(True, True), (True, False)],
            "the wake lock was not taken again when the page was seen",
            timeout=5,
        )


class NoPageGestures(PhoneTest):
    VIEW = "return [scrollX, scrollY, visualViewport.scale, visualViewport.offsetLeft, visualViewport.offsetTop];"

    def test_touch_neither_scrolls_nor_zooms_the_page(self):
        # Each of these scrolls or zooms a page that leaves touch to the browser (a pinch zooms
        # it five times over): here none may.
        page = self.open(PHONE_UPRIGHT)
        fingers = Fingers(page)
        field = page.player.page_point(363, 300)
        between = (195, 470)

        def drag(start, dx, dy):
            fingers.put(1, start)
            fingers.slide(1, (start[0] + dx, start[1] + dy), steps=10)
            fingers.lift(1)

        def pinch(centre):
            x, y = centre
            fingers.put(1, (x - 20, y))
            fingers.put(2, (x + 20, y))
            for step in range(1, 15):
                fingers.down = {1: (x - 20 - 8 * step, y - 4 * step), 2: (x + 20 + 8 * step, y + 4 * step)}
                fingers._send("touchMove")
            fingers.cancel()

        def double_tap(where):
            fingers.tap(where)
            time.sleep(0.1)
            fingers.tap(where)

        gestures = {
            "a swipe up the field": lambda: drag(field, 0, -250),
            "a pull down from the top": lambda: drag((195, 10), 0, 400),
            "a swipe across the controls": lambda: drag(fingers.centre("left"), 150, -300),
            "a swipe from between the controls": lambda: drag(between, -100, -300),
            "a pinch on the field": lambda: pinch(field),
            "a pinch on the controls": lambda: pinch(between),
            "a double tap on the field": lambda: double_tap(field),
            "a double tap on fire": lambda: double_tap("fire"),
        }
        for name, gesture in gestures.items():
            with self.subTest(gesture=name):
                gesture()
                time.sleep(0.3)
                self.assertEqual(self.browser.js(self.VIEW), [0, 0, 1, 0, 0])
                self.assertEqual(self.browser.js("return String(getSelection())"), "")


if __name__ == "__main__":
    unittest.main()
