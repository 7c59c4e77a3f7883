"""The record in the browser: kept in the origin's storage across reloads, never lowered by a
second tab, and a game that plays on, saying so, when the storage refuses it."""

import json
import time
import unittest

import harness
from harness import Browser, GamePage, StaticServer
from test_page import assert_same_picture, desktop_start_screen

READ_KEPT = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open("vexilor");
request.onerror = () => done(null);
request.onsuccess = () => {
  const database = request.result;
  try {
    const get = database.transaction("files", "readonly").objectStore("files").get("highscore.json");
    get.onsuccess = () => { database.close(); done(get.result === undefined ? null : get.result); };
    get.onerror = () => { database.close(); done(null); };
  } catch (error) {
    database.close();
    done(null);
  }
};
"""


def kept_record(browser):
    """The record's text as the page keeps it in the origin's IndexedDB (read only once the page
    has made its database, so that this read does not make it)."""
    return browser.driver.execute_async_script(READ_KEPT)


def record_text(value):
    return json.dumps({"high_score": value})


def score_a_hit(page, tries=8):
    """Fires from where the ship stands until a shot takes an enemy; gives the score counter."""
    for _ in range(tries):
        page.player.hold("space", 0.05)
        try:
            page.browser.wait_for(
                lambda: int(page.state()["score_value"]) > 10 or page.state()["bullet"].endswith(",ready"),
                "the shot neither hit nor came back",
                timeout=10,
            )
        except AssertionError:
            continue
        score = int(page.state()["score_value"])
        if score > 10:
            return score
    raise AssertionError(f"no shot hit an enemy in {tries} tries")


class RecordTest(unittest.TestCase):
    def setUp(self):
        self.server = StaticServer(harness.TEST_DIR)
        self.addCleanup(self.server.close)

    def browser(self, **options):
        browser = Browser(**options)
        self.addCleanup(browser.close)
        return browser


class Record(RecordTest):
    def test_survives_a_reload(self):
        browser = self.browser()
        page = GamePage(browser, self.server).open()
        page.start_game()
        score = score_a_hit(page)
        browser.wait_for(lambda: kept_record(browser) == record_text(score), "the record was not kept")
        page.reload()
        self.assertEqual(int(page.state()["high_score"]), score)
        page.player.move(5, 640)
        time.sleep(0.2)
        assert_same_picture(self, page.picture(), desktop_start_screen(record_text(score)), "reloaded")

    def test_two_tabs_never_lower_each_others_record_and_see_a_higher_one_within_a_second(self):
        browser = self.browser()
        first = GamePage(browser, self.server).open()
        first_handle = browser.driver.current_window_handle
        first.start_game()
        first.take_notes()
        browser.wait_for(lambda: kept_record(browser) == record_text(10), "the first tab kept no record")

        # A second window of the same browser, both seen (a tab behind another gets no frames).
        browser.driver.switch_to.new_window("window")
        second_handle = browser.driver.current_window_handle
        second = GamePage(browser, self.server).open(fresh=False)
        self.assertEqual(int(second.state()["high_score"]), 10)
        second.take_notes()
        second.start_game()
        score = score_a_hit(second)
        browser.wait_for(lambda: kept_record(browser) == record_text(score), "the second tab's record was not kept")

        # Noted in the pages at every frame, on one clock: when the second tab's counter reached
        # its score, and when the first tab's game read that record.
        scored_at = next(t for t, _, _, state in second.frame_notes() if int(state["score_value"]) == score)
        browser.switch_to(first_handle)
        browser.wait_for(
            lambda: int(first.state()["high_score"]) == score,
            "the first tab did not see the second's higher record",
            timeout=5,
        )
        seen_at = next(t for t, _, _, state in first.frame_notes() if int(state["high_score"]) == score)
        self.assertLess(seen_at - scored_at, 1000, "the first tab saw the higher record late")

        # The first tab scores too: whatever it makes, the kept record is the higher of the two,
        # and the second tab (playing on) never lowers it.
        first_score = score_a_hit(first)
        best = max(score, first_score)
        browser.wait_for(lambda: kept_record(browser) == record_text(best), "the higher record was not kept")
        browser.switch_to(second_handle)
        second.player.hold("d", 0.5)
        time.sleep(1)
        self.assertEqual(kept_record(browser), record_text(best))
        self.assertEqual(int(second.state()["high_score"]), best)

    def test_storage_refused_or_full_the_game_plays_and_says_so_on_the_console(self):
        cases = {
            # Storage refused outright, as a browser set to keep no site data does.
            "refused": {"prefs": {"profile.default_content_setting_values.cookies": 2}},
            # Storage full: the origin's quota is one byte.
            "full": {},
        }
        for name, options in cases.items():
            with self.subTest(name):
                browser = self.browser(**options)
                if name == "full":
                    browser.cdp("Storage.overrideQuotaForOrigin", origin=self.server.url().rstrip("/"), quotaSize=1)
                page = GamePage(browser, self.server).open(fresh=name != "full")
                page.start_game()
                lines = browser.wait_for(
                    lambda: [e for e in browser.read_console() if "Error writing to file: " in e["message"]],
                    "no error line on the console",
                    timeout=10,
                )
                self.assertIn("highscore.json", lines[0]["message"])
                page.player.hold("d", 0.5)
                self.assertGreater(page.ship_x(), harness.SHIP_START_X)
                self.assertEqual(page.state()["gameOver"], "0")
                self.assertEqual(harness.page_entries(browser.read_console()), [])


if __name__ == "__main__":
    unittest.main()
