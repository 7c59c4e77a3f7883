"""The record in the browser: kept in the origin's storage across reloads, never lowered by a
second tab, kept over what storage holds only when the game's own reader finds it higher, kept
through a write that fails and through storage cleared while playing, and a game that plays on,
saying so, when the storage refuses it."""

import json
import time
import unittest

import harness
from harness import GamePage, StaticServer, open_browser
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
    return browser.js_async(READ_KEPT)


# The store's rule at work: storage set to hold `stored` (nothing for null), the game's file set to
# `offered` and handed to the store as the game hands it after a pass; gives what storage holds
# once the store's write has finished. The page's database is opened at whatever version it has.
OFFER = """
const [stored, offered, done] = arguments;
const request = (name) => new Promise((resolve, reject) => {
  name.onsuccess = () => resolve(name.result);
  name.onerror = () => reject(name.error);
});
(async () => {
  const database = await request(indexedDB.open("vexilor"));
  const change = database.transaction("files", "readwrite");
  if (stored === null) change.objectStore("files").delete("highscore.json");
  else change.objectStore("files").put(stored, "highscore.json");
  await new Promise((resolve, reject) => { change.oncomplete = resolve; change.onerror = () => reject(change.error); });
  Module.FS.writeFile("highscore.json", offered);
  await Module.vexilorKeepRecord(offered);
  const kept = await request(database.transaction("files").objectStore("files").get("highscore.json"));
  database.close();
  return kept === undefined ? null : kept;
})().then(done, (error) => done("failed: " + error));
"""

# What storage holds, read without making the database when it is not there.
PEEK_KEPT = READ_KEPT.replace("request.onerror", "request.onupgradeneeded = () => request.transaction.abort();\nrequest.onerror", 1)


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
        browser = open_browser(**options)
        self.addCleanup(browser.close)
        return browser


class Record(RecordTest):
    engines = harness.engines.ALL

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
        first_handle = browser.handle()
        first.start_game()
        first.take_notes()
        browser.wait_for(lambda: kept_record(browser) == record_text(10), "the first tab kept no record")

        # A second window of the same browser, both seen (a tab behind another gets no frames).
        second_handle = browser.new_window("window")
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


class RecordInChromium(RecordTest):
    """The record's cases played in Chromium alone: the texts storage may hold, a write that
    fails, storage cleared while playing, and storage refused or full (set through Chromium's
    preferences and DevTools protocol)."""

    def test_a_text_is_kept_over_what_storage_holds_only_when_the_games_reader_finds_it_higher(self):
        browser = self.browser()
        page = GamePage(browser, self.server).open()
        page.seam("hold", True)
        bom = "\ufeff"
        cases = [
            # name, stored (None: nothing), offered
            ("a higher record stored", record_text(500), record_text(40)),
            ("a lower record stored", record_text(40), record_text(500)),
            ("the same record stored", record_text(40), record_text(40)),
            ("nothing stored", None, record_text(0)),
            ("garbage stored", "not json {", record_text(5)),
            ("garbage offered over a record", record_text(3), "}{"),
            ("garbage offered over a negative record", record_text(-3), "}{"),
            ("{} stored, 0 offered", "{}", record_text(0)),
            ("{} stored, 1 offered", "{}", record_text(1)),
            ("{} offered", None, "{}"),
            ("too large for a double stored", record_text("1e400"), record_text(2**63 - 1)),
            ("too large for a double offered", record_text(2**63 - 2), record_text("1e400")),
            ("beyond the counter both ways", record_text(2**64), record_text(-(2**64))),
            ("negative records", record_text(-5), record_text(-4)),
            ("a byte-order mark stored", bom + record_text(70), record_text(60)),
            ("a byte-order mark offered", record_text(60), bom + record_text(70)),
            ("2^53 + 1 offered over 2^53", record_text(2**53), record_text(2**53 + 1)),
            ("2^53 offered over 2^53 + 1", record_text(2**53 + 1), record_text(2**53)),
            ("a fraction rounds down", record_text("10.9"), record_text(10)),
            ("a fraction is below the next whole", record_text("10.9"), record_text(11)),
            ("a negative fraction rounds down", record_text("-4.5"), record_text(-5)),
            ("an exponent", record_text("1.2e3"), record_text(1199)),
            ("a repeated key counts as it last appears", '{"high_score": 900, "high_score": 2}', record_text(3)),
            ("a nested record does not count", '{"x": {"high_score": 900}, "high_score": 2}', record_text(3)),
            ("a record that is not a number", '{"high_score": "900"}', record_text(1)),
            ("an array", "[900]", record_text(1)),
        ]
        for name, stored, offered in cases:
            with self.subTest(name):
                # The expected outcome from the game's own record reader (records/record_text.cpp).
                offered_record = int(page.seam("readRecord", offered))
                higher = stored is None or offered_record > int(page.seam("readRecord", stored))
                kept = browser.driver.execute_async_script(OFFER, stored, offered)
                self.assertEqual(kept, offered if higher else stored)
        # The reader tells the two apart, so the case above is a real one.
        self.assertEqual(page.seam("readRecord", record_text(2**53 + 1)), str(2**53 + 1))

    def test_a_write_that_fails_is_written_again_once_storage_takes_it_and_survives_a_reload(self):
        browser = self.browser()
        origin = self.server.url().rstrip("/")
        page = GamePage(browser, self.server).open()
        # Storage full: the origin's quota is one byte, and every write fails.
        browser.cdp("Storage.overrideQuotaForOrigin", origin=origin, quotaSize=1)
        page.start_game()
        score = score_a_hit(page)
        browser.wait_for(
            lambda: [e for e in browser.read_console() if "Error writing to file: " in e["message"]],
            "no error line on the console",
            timeout=10,
        )
        self.assertNotEqual(browser.driver.execute_async_script(PEEK_KEPT), record_text(score))
        # Room again: the record held only in the page's memory reaches storage with no new pass
        # that changes the file.
        page.seam("hold", True)
        browser.cdp("Storage.overrideQuotaForOrigin", origin=origin)
        browser.wait_for(
            lambda: browser.driver.execute_async_script(PEEK_KEPT) == record_text(score),
            "the record was never written again",
            timeout=10,
        )
        page.reload()
        self.assertEqual(int(page.state()["high_score"]), score)

    def test_storage_cleared_while_playing_then_a_new_record_survives_a_reload(self):
        browser = self.browser()
        page = GamePage(browser, self.server).open()
        page.start_game()
        browser.wait_for(lambda: kept_record(browser) is not None, "no record was kept")
        # The player clears the site's data while playing: the browser closes the page's connection.
        browser.cdp("Storage.clearDataForOrigin", origin=self.server.url().rstrip("/"), storageTypes="indexeddb")
        score = score_a_hit(page)
        browser.wait_for(
            lambda: browser.driver.execute_async_script(PEEK_KEPT) == record_text(score),
            "the new record was not kept after storage was cleared",
            timeout=10,
        )
        page.reload()
        self.assertEqual(int(page.state()["high_score"]), score)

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
                # Nothing else is said but, with no room, that the page is not kept for offline.
                others = [
                    e
                    for e in harness.page_entries(browser.read_console())
                    if not (name == "full" and "not kept for playing offline" in e["message"])
                ]
                self.assertEqual(others, [])


# Notes every request to keep the site's storage, with whether a game was being played then; the
# request itself goes on to the browser.
NOTE_PERSIST = """
window.vexilorTestPersist = [];
window.vexilorTestPlaying = false;
window.addEventListener("vexilor-playing", (event) => { window.vexilorTestPlaying = !!event.detail; });
if (navigator.storage && navigator.storage.persist) {
  const persist = navigator.storage.persist.bind(navigator.storage);
  navigator.storage.persist = () => {
    window.vexilorTestPersist.push(window.vexilorTestPlaying);
    return persist();
  };
}
"""
FIREFOX_USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0"


class KeepingStorage(harness.PageTest):
    """The page asks the browser to keep the site's storage, where the record is, only where that
    shows the player nothing, and never during play: Chromium decides by itself, while Firefox
    would show a prompt, taking the focus and letting go of held keys."""

    def test_is_asked_once_off_play_and_never_where_the_browser_would_prompt(self):
        agent = self.browser.js("return [navigator.userAgent, navigator.platform];")
        for name, user_agent, asks in (("chromium", None, 1), ("firefox", FIREFOX_USER_AGENT, 0)):
            with self.subTest(browser=name):
                script = self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=NOTE_PERSIST)
                if user_agent:
                    self.browser.cdp("Emulation.setUserAgentOverride", userAgent=user_agent, platform=agent[1])
                try:
                    self.page = GamePage(self.browser, self.server).open()
                    if asks:
                        self.browser.wait_for(
                            lambda: self.browser.js("return window.vexilorTestPersist.length;") >= asks,
                            "the start screen did not ask to keep the storage",
                        )
                    self.page.start_game()
                    passes = self.page.seam("passes")
                    self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 30, "no passes")
                    asked = self.browser.js("return window.vexilorTestPersist;")
                    self.assertEqual(len(asked), asks, asked)
                    self.assertNotIn(True, asked, "asked during play")
                finally:
                    self.browser.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=script["identifier"])
                    if user_agent:
                        self.browser.cdp("Emulation.setUserAgentOverride", userAgent=agent[0], platform=agent[1])


if __name__ == "__main__":
    unittest.main()
