"""The page that ships (dist/web/): it loads cleanly, is titled and sized as the window, and its
start screen is the desktop game's, pixel for pixel."""

import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image, ImageChops

import harness
from harness import HEIGHT, WIDTH, PageTest


# Puts a record's text into the page's storage, where the page reads it from at its next start.
PUT_RECORD = """
const [text, done] = arguments;
const request = indexedDB.open("vexilor");
request.onerror = () => done(String(request.error));
request.onsuccess = () => {
  const database = request.result;
  const change = database.transaction("files", "readwrite");
  change.objectStore("files").put(text, "highscore.json");
  change.oncomplete = () => { database.close(); done(null); };
  change.onerror = () => { database.close(); done(String(change.error)); };
};
"""


def desktop_start_screen(record_text=None):
    """The desktop game's start screen (the same rules, on SDL's dummy drivers), with
    highscore.json holding record_text, or with no record file."""
    tool = os.path.join(harness.BUILD_DIR, "tests", "web", "vexilor_reference_frame")
    with tempfile.TemporaryDirectory() as folder:
        file = os.path.join(folder, "start.png")
        subprocess.run([tool, file] + ([record_text] if record_text is not None else []), check=True)
        return Image.open(file).convert("RGB")


def difference(picture, expected):
    """How many pixels differ, the largest difference of a channel, and the box they lie in."""
    diff = ImageChops.difference(picture, expected)
    differing = sum(1 for p in diff.getdata() if p != (0, 0, 0))
    largest = max(max(band) for band in diff.getextrema())
    return differing, largest, diff.getbbox()


def assert_same_picture(test, picture, expected, what):
    differing, largest, box = difference(picture, expected)
    if differing:
        folder = os.environ.get("VEXILOR_WEB_FAILURES")
        if folder:
            os.makedirs(folder, exist_ok=True)
            picture.save(os.path.join(folder, f"{what}-page.png"))
            expected.save(os.path.join(folder, f"{what}-desktop.png"))
    test.assertEqual(
        differing, 0, f"{what}: {differing} pixels differ, by up to {largest} a channel, within {box}"
    )


class ShippedPage(PageTest):
    folder = harness.SHIPPED_DIR
    engines = harness.engines.ALL

    def test_loads_titled_and_sized_as_the_window_without_a_word_from_the_game_on_the_console(self):
        self.assertEqual(self.browser.title(), "Vexilor Clone")
        canvas = self.browser.js(
            "const c = document.querySelector('#canvas'); return [c.width, c.height];"
        )
        self.assertEqual(canvas, [WIDTH, HEIGHT])
        self.assertEqual(self.page.picture().size, (WIDTH, HEIGHT))
        # A game played a moment, so that sound and the record are started too.
        self.page.start_game()
        self.page.player.hold("d", 0.3)
        self.page.player.hold("space", 0.1)
        time.sleep(1)
        entries = self.browser.read_console()
        self.assertEqual(harness.page_entries(entries), [], "the page wrote errors or warnings")
        # What Chromium itself says (a deprecated interface SDL's sound uses) has a source of its
        # own, and is not the page's.
        for entry in entries:
            if "ScriptProcessorNode" in entry["message"] and self.browser.name == "chromium":
                self.assertEqual(entry["source"], "deprecation")

    def test_a_first_visit_downloads_each_of_its_files_once(self):
        # A preload link for the module, say, would have WebKit download it a second time: it
        # hands a preload to no fetch made in CORS mode, as the module's fetch is.
        asked = self.browser.js(
            "return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.slice(1))"
        )
        for kind in (".js", ".wasm", ".data"):
            self.assertTrue(any(name.endswith(kind) for name in asked), f"no {kind} file among {asked}")
        repeated = sorted({name for name in asked if asked.count(name) > 1})
        self.assertEqual(repeated, [], f"asked for more than once, of {asked}")

    def test_has_no_scripting_seam(self):
        self.assertFalse(self.page.has_seam())
        self.assertFalse(self.browser.js("return 'vexilorSeamHandle' in Module"))

    def test_start_screen_is_the_desktop_games_pixel_for_pixel(self):
        self.page.player.move(5, 640)
        time.sleep(0.2)
        assert_same_picture(self, self.page.picture(), desktop_start_screen(), "start-screen")

    def test_a_record_with_every_digit_and_a_minus_is_drawn_as_on_the_desktop(self):
        # The page's font is cut down to the glyphs the game draws: its numbers may hold any
        # digit, and a record read from a file may be negative.
        text = '{"high_score": -1234567890}'
        self.assertIsNone(self.browser.js_async(PUT_RECORD, text))
        self.page.reload()
        self.page.player.move(5, 640)
        time.sleep(0.2)
        assert_same_picture(self, self.page.picture(), desktop_start_screen(text), "every-digit")


if __name__ == "__main__":
    unittest.main()
