"""Play in the page, with a player's real clicks and keys; the test build's seam only counts the
passes and tells the game's state, the picture is read as the page shows it."""

import time
import unittest

import harness
from harness import SHIP_START_X, PageTest


class Play(PageTest):
    engines = harness.engines.ALL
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
                self.browser.js("window.vexilorTestKeys.length = 0;")
                # A keyboard's repeats while the key is held count for nothing.
                self.page.player.hold(key, 1.0)
                self.browser.wait_for(
                    lambda: self.page.state()["player"].endswith(",0"), "the ship did not stop"
                )
                notes = [n for n in self.page.key_notes() if n[1] == key]
                # (WebKitWebDriver sends no repeats: there the key is held without them.)
                if self.browser.sends_repeats:
                    self.assertTrue(any(n[2] for n in notes), "the keyboard's repeats were not sent")
                pressed = next(n[3] for n in notes if n[0] == "keydown" and not n[2])
                released = next(n[3] for n in notes if n[0] == "keyup")
                # The pass after the press takes it and moves; so does every pass up to the
                # release, and the pass after the release takes it and stays.
                picture, state = self.page.held_still()
                moved_to = int(state["player"].split(",")[0])
                self.assertEqual((moved_to - start) * sign, 3 * (released - pressed))
                self.assertGreater(released, pressed)
                self.assertEqual(
                    harness.find_sprite(picture, harness.sprite("pewpew.png"), harness.SHIP_Y), [moved_to]
                )
                # Released, it stays where it is.
                time.sleep(0.5)
                self.assertEqual(self.page.state()["player"], f"{moved_to},580,0")
                self.assertEqual(self.page.ship_x(), moved_to)
                start = moved_to

    def test_space_fires_one_shot_that_climbs_five_pixels_a_pass_from_the_ship(self):
        self.page.start_game()
        self.page.take_notes()
        self.assertTrue(self.page.state()["bullet"].endswith(",ready"))
        self.page.player.hold("space", 0.05)
        self.browser.wait_for(
            lambda: self.page.state()["bullet"].endswith(",ready"), "the shot did not end its flight", timeout=60
        )
        flight = []
        for _, passes, _, state in self.page.frame_notes():
            x, y, _, what = state["bullet"].split(",")
            if what == "fire" and int(state["score_value"]) == 10:
                flight.append((passes, int(x), int(y)))
        self.assertGreater(len(flight), 1, "no shot flew")
        # Fired from above the ship's middle, it climbs 5 pixels a pass.
        self.assertEqual(flight[0][1], SHIP_START_X + 16)
        for (p0, x0, y0), (p1, x1, y1) in zip(flight, flight[1:]):
            self.assertEqual((x1, y1), (x0, y0 - 5 * (p1 - p0)))
        self.assertEqual((570 - flight[0][2]) % 5, 0)
        # And the picture shows it. A pass draws the field before it moves things, so the last
        # picture shows the shot where it was before the last pass: 5 pixels lower. (An enemy's
        # shot, the same picture, may be on that row too.)
        self.page.player.hold("space", 0.05)
        time.sleep(0.2)
        picture, state = self.page.held_still()
        x, y, _, what = state["bullet"].split(",")
        self.assertEqual(what, "fire")
        found = harness.find_sprite(picture, harness.sprite("Bullet.png"), int(y) + 5)
        self.assertIn(int(x), found)
        enemy_shots = {int(shot.split(",")[0]) for shot in state.get("enemy_bullets", [])}
        self.assertLessEqual(set(found) - {int(x)}, enemy_shots)

    def test_the_wave_steps_fifteen_pixels_on_its_timer(self):
        self.page.start_game()
        self.page.take_notes()
        self.browser.wait_for(
            lambda: len({s["last_move_time"] for _, _, _, s in self.page.frame_notes()}) >= 4,
            "the wave stepped too seldom",
            interval=0.5,
        )
        frames = self.page.frame_notes()
        steps = []
        for (t0, _, _, s0), (t1, _, _, s1) in zip(frames, frames[1:]):
            if s1["last_move_time"] != s0["last_move_time"]:
                steps.append((int(s0["last_move_time"]), int(s1["last_move_time"]), s0, s1))
        self.assertGreaterEqual(len(steps), 3)
        for before, after, s0, s1 in steps[1:]:
            # The wave steps at the first pass more than 1000 ms after its last step.
            self.assertGreater(after - before, 1000)
            (x0, y0), (x1, y1) = s0["enemies"][0], s1["enemies"][0]
            self.assertEqual((abs(x1 - x0), y1 - y0), (15, 0))
        # And the picture shows the wave where the game has it: every enemy of the first row
        # that no shot covers. (An enemy's shot starts inside its enemy's picture and is drawn
        # over it for a few passes.)
        picture, state = self.page.pass_drawn()
        enemy = harness.sprite("greendude.png")
        shot = harness.sprite("Bullet.png")
        shots = [tuple(int(v) for v in s.split(",")[:2]) for s in state.get("enemy_bullets", [])]
        if state["bullet"].endswith(",fire"):
            shots.append(tuple(int(v) for v in state["bullet"].split(",")[:2]))

        def covered(x, y):
            return any(
                sx < x + enemy.width and x < sx + shot.width and sy < y + enemy.height and y < sy + shot.height
                for sx, sy in shots
            )

        row = state["enemies"][0][1]
        seen = {x for x, y in state["enemies"] if y == row and not covered(x, y)}
        self.assertTrue(seen, "every enemy of the first row is under a shot")
        self.assertLessEqual(seen, set(harness.find_sprite(picture, enemy, row)))


class FrameRate(PageTest):
    def test_plays_sixty_passes_a_second_over_five_seconds(self):
        self.page.start_game()
        # The browser gives the page a frame when the machine lets it, and a busy machine holds
        # back the browser's own frames. A late frame gets every pass the schedule owes, up to
        # four, so the passes keep to 60 a second whatever the frames' rate, as long as no two
        # frames lie more than four passes apart. They are judged over five seconds in which the
        # browser's frames kept within that (a stall longer than four passes starts the schedule
        # anew, by design), looked for in up to a minute of play.
        most_apart_ms = 4 * 1000 / 60
        self.page.take_notes(states=False)
        best = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            time.sleep(5.5)
            frames = self.page.frame_notes(states=False)
            begin = 0
            for end in range(1, len(frames)):
                if frames[end][0] - frames[end - 1][0] > most_apart_ms:
                    begin = end
                    continue
                while frames[end][0] - frames[begin][0] > 5000:
                    begin += 1
                seconds = (frames[end][0] - frames[begin][0]) / 1000
                if seconds < 4.95:
                    continue
                passes = (frames[end][1] - frames[begin][1]) / seconds
                calls = (frames[end][2] - frames[begin][2]) / seconds
                self.assertAlmostEqual(
                    passes, 60, delta=1, msg=f"{passes:.2f} passes in {calls:.2f} frames a second"
                )
                return
            self.browser.js("window.vexilorTestFrames.splice(0, window.vexilorTestFrames.length - 400);")
        self.fail(
            "the browser never gave the page 5 s of frames without a stall of more than four passes "
            "in a minute"
        )


if __name__ == "__main__":
    unittest.main()
