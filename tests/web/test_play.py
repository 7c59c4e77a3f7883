"""Play in the page, with a player's real clicks and keys; the test build's seam only counts the
passes and tells the game's state, the picture is read as the page shows it."""

import time
import unittest

import harness
from harness import SHIP_START_X, Browser, GamePage, StaticServer


class PageTest(unittest.TestCase):
    """A browser on the test build of the page, opened afresh for every test."""

    audio_tap = False

    @classmethod
    def setUpClass(cls):
        cls.server = StaticServer(harness.TEST_DIR)
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.page = GamePage(self.browser, self.server, audio_tap=self.audio_tap).open()


class Play(PageTest):
    def test_a_click_on_start_starts_a_game(self):
        self.assertEqual(self.page.state()["game_started"], "0")
        self.page.start_game()
        state = self.page.state()
        self.assertEqual(state["game_started"], "1")
        self.assertEqual(state["gameOver"], "0")
        self.assertEqual(len(state["enemies"]), 50)

    def test_holding_d_moves_the_ship_three_pixels_a_pass_and_releasing_stops_it(self):
        self.page.start_game()
        self.page.take_notes()
        start = SHIP_START_X
        for key, sign in (("d", 1), ("a", -1)):
            with self.subTest(key=key):
                # A keyboard's repeats while the key is held count for nothing.
                self.page.player.hold(key, 1.0)
                time.sleep(0.2)
                notes = [n for n in self.page.key_notes() if n[1] == key]
                pressed = next(n[3] for n in notes if n[0] == "keydown" and not n[2])
                released = next(n[3] for n in notes if n[0] == "keyup")
                self.assertTrue(any(n[2] for n in notes), "the keyboard's repeats were not sent")
                # The pass after the press takes it and moves; so does every pass up to the
                # release, and the pass after the release takes it and stays.
                held_passes = released - pressed
                moved_to = int(self.page.state()["player"].split(",")[0])
                self.assertEqual((moved_to - start) * sign, 3 * held_passes)
                self.assertGreater(held_passes, 30, "hardly any passes in a second")
                self.assertEqual(self.page.ship_x(), moved_to, "the picture shows the ship elsewhere")
                # Released, it stays where it is.
                time.sleep(0.5)
                self.assertEqual(self.page.ship_x(), moved_to)
                self.assertEqual(self.page.state()["player"], f"{moved_to},580,0")
                start = moved_to
                self.page.browser.js("window.vexilorTestKeys.length = 0;")

    def test_space_fires_one_shot_that_climbs_from_the_ship(self):
        self.page.start_game()
        shot = harness.sprite("Bullet.png")
        self.assertEqual(self.page.state()["bullet"].split(",")[3], "ready")
        self.page.player.hold("space", 0.05)
        # The shot leaves from above the ship's middle and climbs 5 pixels a pass.
        seen = []
        deadline = time.monotonic() + 5
        while len(seen) < 2 and time.monotonic() < deadline:
            picture = self.page.picture()
            for y in range(100, 571):
                found = harness.find_sprite(picture, shot, y)
                if found:
                    seen.append((found, y, self.page.seam("passes")))
                    break
        self.assertEqual(len(seen), 2, "no shot was seen climbing")
        (x1, y1, _), (x2, y2, _) = seen
        self.assertEqual(x1, [SHIP_START_X + 16])
        self.assertEqual(x1, x2)
        self.assertLess(y2, y1)
        self.assertEqual((570 - y2) % 5, 0)

    def test_the_wave_steps_fifteen_pixels_on_its_timer(self):
        self.page.start_game()
        moves = []
        deadline = time.monotonic() + 4.5
        while time.monotonic() < deadline:
            state = self.page.state()
            step = (int(state["last_move_time"]), state["enemies"][0])
            if not moves or moves[-1] != step:
                moves.append(step)
            time.sleep(0.05)
        self.assertGreaterEqual(len(moves), 4, f"the wave stepped too seldom: {moves}")
        for (time0, (x0, y0)), (time1, (x1, y1)) in zip(moves[1:], moves[2:]):
            # The wave steps when more than 1000 ms have passed since its last step, at the
            # next pass: never sooner, and on a busy machine perhaps a few frames later.
            self.assertGreater(time1 - time0, 1000)
            self.assertLess(time1 - time0, 1250)
            self.assertEqual((abs(x1 - x0), y1 - y0), (15, 0))
        # And the picture shows it: the top row's first enemy where the game has it.
        state = self.page.state()
        x, y = state["enemies"][0]
        self.assertIn(x, harness.find_sprite(self.page.picture(), harness.sprite("greendude.png"), y))


class FrameRate(PageTest):
    def test_plays_sixty_passes_a_second_over_five_seconds(self):
        self.page.start_game()
        # The browser gives the page a frame when the machine lets it: a busy machine may hold
        # back the browser's own frames, and no page can make passes in frames it never gets.
        # So the passes are judged over five seconds in which the browser gave frames at the
        # screen's rate (at least 59.5 a second); up to five tries are made to find them.
        self.page.take_notes()
        tried = []
        for _ in range(5):
            time.sleep(5.2)
            frames = self.page.frame_notes(last=400, states=False)
            end = frames[-1]
            begin = next(f for f in frames if f[0] >= end[0] - 5000)
            seconds = (end[0] - begin[0]) / 1000
            passes = (end[1] - begin[1]) / seconds
            calls = (end[2] - begin[2]) / seconds
            tried.append(f"{passes:.2f} passes in {calls:.2f} frame calls a second")
            if calls >= 59.5:
                self.assertAlmostEqual(passes, 60, delta=1, msg=tried[-1])
                return
        self.fail("the browser never gave the page 5 s of steady frames: " + "; ".join(tried))


if __name__ == "__main__":
    unittest.main()
