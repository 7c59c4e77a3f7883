"""The committed game replayed in the page's own build, and the page's sound."""

import os
import subprocess
import tempfile
import time
import unittest

from PIL import Image, ImageChops

import harness
from harness import PageTest
from test_page import assert_same_picture

REPLAY = os.path.join(harness.ROOT, "tests", "replays", "game-over.replay")


def desktop_last_frame(replay):
    """The last frame of a replayed game on the desktop (SDL's dummy drivers)."""
    tool = os.path.join(harness.BUILD_DIR, "tests", "web", "vexilor_reference_frame")
    with tempfile.TemporaryDirectory() as folder:
        file = os.path.join(folder, "last.png")
        subprocess.run([tool, file, "--replay", replay], check=True)
        return Image.open(file).convert("RGB")


class Replay(PageTest):
    def test_the_committed_game_ends_as_on_the_desktop_pass_for_pass_and_pixel_for_pixel(self):
        with open(REPLAY) as file:
            text = file.read()
        desktop_end = next(line[len("final "):] for line in text.splitlines() if line.startswith("final "))
        passes = sum(1 for line in text.splitlines() if line.startswith("pass"))
        # The page's game plays the recorded clock, chance and input through the same frame pass,
        # and the seam's feed checks after every pass that the game took exactly what the desktop
        # game took in that pass: the clock readings, every draw, every event.
        # Over 6,000 passes in one call: on a busy machine that may take minutes.
        # The page's own passes held meanwhile, so that the canvas keeps the replay's last frame:
        # the game-over screen over the field, with the score, the level and GAME OVER drawn in
        # the page's copy of the font.
        self.page.seam("hold", True)
        self.browser.set_script_timeout(600)
        result = self.page.seam("replay", text)
        self.browser.set_script_timeout(harness.PATIENCE)
        self.assertTrue(result.startswith("ok "), result[:2000])
        self.assertEqual(result[len("ok "):], desktop_end)
        self.assertGreater(passes, 1000)
        ended = harness.parse_state(desktop_end)
        self.assertEqual((ended["game_started"], ended["gameOver"]), ("1", "1"))
        # The canvas was drawn within the call; the screenshot composites a frame of its own.
        page, desktop = self.page.picture(), desktop_last_frame(REPLAY)
        # Where "GAME OVER" (at 200, 327, 64 points) lies over the wave, its antialiased edges are
        # blended over the enemies' pictures, and the page's SDL, built for WebAssembly, rounds that
        # blend by up to 2 a channel otherwise than the desktop's. There, within 2; everywhere else,
        # the score, the level and every picture, pixel for pixel.
        blended = (200, 327, 560, 410)
        largest = max(hi for _, hi in ImageChops.difference(page.crop(blended), desktop.crop(blended)).getextrema())
        self.assertLessEqual(largest, 2, "GAME OVER's blend over the wave differs by more than rounding")
        for picture in (page, desktop):
            picture.paste((0, 0, 0), blended)
        assert_same_picture(self, page, desktop, "replayed-game-over")

    def test_a_replay_that_leaves_the_desktop_games_way_is_caught(self):
        # The same file with one key press taken out: the page's game must fall out of step.
        with open(REPLAY) as file:
            text = file.read()
        changed = text.replace(" k100 ", " ", 1)
        self.assertNotEqual(changed, text)
        result = self.page.seam("replay", changed)
        self.assertTrue(result.startswith("error "), result[:200])


class Sound(PageTest):
    audio_tap = True
    engines = harness.engines.ALL

    def loudness_since(self, since):
        return [peak for at, peak in self.browser.js("return window.vexilorTestLoudness;") if at >= since]

    def test_runs_after_the_start_click_and_the_shot_reaches_the_output(self):
        contexts = self.browser.js("return window.vexilorTestContexts.map(c => c.state);")
        self.assertTrue(all(state != "running" for state in contexts), contexts)
        # No draw launches the mystery ship (whose hum would sound) while this test listens.
        # That is some 150,000 calls into the module, which a busy machine may take minutes over.
        self.browser.set_script_timeout(600)
        try:
            self.browser.js("vexilorSeam.seedDraws(1); for (let i = 0; i < 51 * 3000; ++i) vexilorSeam.pushDraw(1000);")
        finally:
            self.browser.set_script_timeout(harness.PATIENCE)
        clicked_at = self.browser.js("return performance.now();")
        self.page.start_game()
        self.assertTrue(
            any(at >= clicked_at for at in self.browser.js("return window.vexilorTestResumes;")),
            "the page did not ask for its sound at the click",
        )
        if not self.browser.plays_sound_without_a_card:
            # Firefox runs an audio context only once a sound device takes its output, and the
            # test machines have none: there the page's asking at the click is all there is.
            self.assertTrue(self.browser.js("return window.vexilorTestContexts.length > 0;"), "no sound was connected")
            return
        self.browser.wait_for(
            lambda: self.browser.js(
                "return window.vexilorTestContexts.length > 0 && "
                "window.vexilorTestContexts.every(c => c.state === 'running');"
            ),
            "the audio context did not run after the click",
            timeout=10,
        )
        self.assertIn(",can_spawn,", self.page.state()["spaceship"])
        time.sleep(0.3)
        quiet_from = self.browser.js("return performance.now();")
        time.sleep(0.5)
        self.assertEqual(max(self.loudness_since(quiet_from)), 0.0, "sound before the shot")
        fired_at = self.browser.js("return performance.now();")
        self.page.player.hold("space", 0.05)
        loudest = self.browser.wait_for(
            lambda: max(self.loudness_since(fired_at), default=0) > 0.05 and max(self.loudness_since(fired_at)),
            "the shot was not heard",
            timeout=5,
        )
        # shoot.wav peaks at 0.3 of full scale.
        self.assertLess(loudest, 0.35)


if __name__ == "__main__":
    unittest.main()
