"""The record in the browser: kept in the origin's storage across reloads, never lowered by a
second tab, kept over what storage holds only when the game's own reader finds it higher (a
stored text the game reads as 0 never outranks a record played), kept through a write that fails,
through storage cleared while playing, through the database upgraded or deleted by another
connection and through an open that never answers, and a game that plays on, saying so, when the
storage refuses it."""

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


# The store's rule at work: storage set to hold `stored` (nothing for null), then the game's file
# set to `offered` and the store told that it changed, as the game tells it after a pass;
# gives what storage holds once the store's write has finished. The page's database is opened at
# whatever version it has.
OFFER = """
const [stored, offered, done] = arguments;
const request = (name) => new Promise((resolve, reject) => {
  name.onsuccess = () => resolve(name.result);
  name.onerror = () => reject(name.error);
});
const changed = (change) => new Promise((resolve, reject) => {
  change.oncomplete = resolve;
  change.onerror = () => reject(change.error);
});
(async () => {
  const database = await request(indexedDB.open("vexilor"));
  const files = () => database.transaction("files").objectStore("files");
  const inFile = () => { try { Module.FS.stat("highscore.json"); return true; } catch (error) { return false; } };
  // Nothing in the file or in storage, and still nothing once the store's levelling has had
  // longer than it takes to settle: a levelling that read storage just before it was cleared
  // brings the last case's record back into the file, and the next one into storage.
  do {
    try { Module.FS.unlink("highscore.json"); } catch (error) {}
    const clear = database.transaction("files", "readwrite");
    clear.objectStore("files").delete("highscore.json");
    await changed(clear);
    await new Promise((resolve) => setTimeout(resolve, 600));
  } while (inFile() || (await request(files().get("highscore.json"))) !== undefined);
  if (stored !== null) {
    const change = database.transaction("files", "readwrite");
    change.objectStore("files").put(stored, "highscore.json");
    await changed(change);
  }
  // The file written and handed over at once, before any levelling can copy storage into it.
  Module.FS.writeFile("highscore.json", offered);
  await Module.vexilorKeepRecord();
  const kept = await request(files().get("highscore.json"));
  database.close();
  return kept === undefined ? null : kept;
})().then(done, (error) => done("failed: " + error));
"""

# Puts a text in storage in the page's place, as an earlier version or the player might have.
PUT_KEPT = """
const [text, done] = arguments;
const request = indexedDB.open("vexilor");
request.onerror = () => done("cannot open: " + request.error);
request.onsuccess = () => {
  const database = request.result;
  const change = database.transaction("files", "readwrite");
  change.objectStore("files").put(text, "highscore.json");
  change.oncomplete = () => { database.close(); done("kept"); };
  change.onerror = () => { database.close(); done("cannot put: " + change.error); };
};
"""

# Another connection asks for the database: "delete" deletes it, "upgrade" opens it at the next
# version. Gives "done" once the request has gone through, which it does only when every other
# connection, the page's among them, has stepped aside.
ASK_FOR_THE_DATABASE = """
const [how, done] = arguments;
const patience = setTimeout(() => done("no answer: another connection held the database"), 20000);
const answered = (request, what) => {
  request.onerror = () => { clearTimeout(patience); done(what + " failed: " + request.error); };
  request.onsuccess = () => {
    clearTimeout(patience);
    if (request.result) request.result.close();
    done("done");
  };
};
if (how === "delete") {
  answered(indexedDB.deleteDatabase("vexilor"), "the deletion");
} else {
  const current = indexedDB.open("vexilor");
  current.onerror = () => done("cannot open: " + current.error);
  current.onsuccess = () => {
    const version = current.result.version;
    current.result.close();
    answered(indexedDB.open("vexilor", version + 1), "the upgrade");
  };
}
"""

# Hands the game's file to the store the moment the browser closes a connection of the test's own
# to the page's database (as it closes the page's): window.vexilorTestKeptAtClose settles with
# "kept" once that keep has settled.
KEEP_AT_CLOSE = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open("vexilor");
request.onerror = () => done("cannot open: " + request.error);
request.onsuccess = () => {
  window.vexilorTestKeptAtClose = new Promise((resolve) => {
    request.result.onclose = () => Module.vexilorKeepRecord().then(() => resolve("kept"));
  });
  done("watching");
};
"""

# Two ways an open of the page's database hangs, each set up after the page's store has its
# connection, and then the store made to open again (the database deleted, which the store steps
# aside for).
HANG_AN_OPEN = {
    # The browser never answers the store's next open (as WebKit was seen to).
    "never answered": """
const done = arguments[arguments.length - 1];
const open = indexedDB.open.bind(indexedDB);
let swallowed = false;
indexedDB.open = function (...args) {
  if (swallowed) return open(...args);
  swallowed = true;
  return {};
};
const deletion = indexedDB.deleteDatabase("vexilor");
deletion.onsuccess = () => done("done");
deletion.onerror = () => done("the deletion failed: " + deletion.error);
""",
    # An older connection, made without the page's object store, that never steps aside: the
    # store's upgrade, and every open queued behind it, waits until it closes.
    "blocked by an older connection": """
const done = arguments[arguments.length - 1];
indexedDB.deleteDatabase("vexilor");
const older = indexedDB.open("vexilor", 1);
older.onerror = () => done("cannot open: " + older.error);
older.onsuccess = () => {
  window.vexilorTestOlderConnection = older.result;
  done("done");
};
""",
}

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

    def test_a_stored_text_the_game_reads_as_0_never_outranks_a_record_played(self):
        browser = self.browser()
        # Texts that JSON.parse takes for a record of 9000, and the game's reader for no record.
        cases = {
            "a lone surrogate's escape": '{"high_score": 9000, "note": "\\ud800"}',
            "a second byte-order mark": "\ufeff\ufeff" + record_text(9000),
        }
        for name, stored in cases.items():
            with self.subTest(name):
                page = GamePage(browser, self.server).open()
                self.assertEqual(browser.js_async(PUT_KEPT, stored), "kept")
                page.reload()
                self.assertEqual(int(page.state()["high_score"]), 0)
                page.start_game()
                score = score_a_hit(page)
                browser.wait_for(lambda: kept_record(browser) == record_text(score), "the record played was not kept")
                page.reload()
                self.assertEqual(int(page.state()["high_score"]), score)

    def test_the_store_steps_aside_for_the_database_upgraded_or_deleted_and_keeps_the_next_record(self):
        browser = self.browser()
        for how in ("upgrade", "delete"):
            with self.subTest(how):
                page = GamePage(browser, self.server).open()
                page.start_game()
                browser.wait_for(lambda: kept_record(browser) is not None, "no record was kept")
                # The game's tab holds its connection open while another asks for the database.
                self.assertEqual(browser.js_async(ASK_FOR_THE_DATABASE, how), "done")
                score = score_a_hit(page)
                browser.wait_for(lambda: kept_record(browser) == record_text(score), "the next record was not kept")

    def test_an_open_that_hangs_is_given_up_and_tried_again(self):
        browser = self.browser()
        for name, hang in HANG_AN_OPEN.items():
            with self.subTest(name):
                page = GamePage(browser, self.server).open()
                page.start_game()
                browser.wait_for(lambda: kept_record(browser) is not None, "no record was kept")
                said = len(browser.read_console())
                self.assertEqual(browser.js_async(hang), "done")
                score = score_a_hit(page)
                if name == "blocked by an older connection":
                    # Nothing gets through while the older connection stays (no read here: it
                    # would wait in the same queue): the keep gives up, says so, and the game
                    # plays on. In WebKit no such line came in our runs, and whether its open
                    # waits behind the older connection at all is not settled: there the game
                    # playing on and the record kept afterwards are what is checked.
                    if browser.name != "webkit":
                        browser.wait_for(
                            lambda: [e for e in browser.read_console()[said:] if "Error writing to file: " in e["message"]],
                            "a keep waited on the blocked open for good, saying nothing",
                        )
                    passes = page.seam("passes")
                    browser.wait_for(lambda: page.seam("passes") >= passes + 30, "the game stopped")
                    browser.js("window.vexilorTestOlderConnection.close();")
                browser.wait_for(
                    lambda: kept_record(browser) == record_text(score),
                    "the record was not kept once the storage answered again",
                )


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
            # JSON.parse reads these as 900; the game's reader reads them as 0.
            ("a lone surrogate's escape stored", '{"high_score": 900, "note": "\\ud800"}', record_text(1)),
            ("a lone low surrogate's escape stored", '{"high_score": 900, "note": "\\udc00"}', record_text(1)),
            ("a lone surrogate's escape offered", record_text(1), '{"high_score": 900, "note": "\\ud800"}'),
            ("a second byte-order mark stored", bom + bom + record_text(900), record_text(1)),
            ("a second byte-order mark offered", record_text(1), bom + bom + record_text(900)),
            ("a byte-order mark after the object stored", record_text(900) + bom, record_text(1)),
            ("a surrogate pair's escape stored", '{"high_score": 900, "note": "\\ud83d\\ude00"}', record_text(1)),
        ]
        for name, stored, offered in cases:
            with self.subTest(name):
                # The expected outcome from the game's own record reader (records/record_text.cpp).
                offered_record = int(page.seam("readRecord", offered))
                higher = stored is None or offered_record > int(page.seam("readRecord", stored))
                kept = browser.driver.execute_async_script(OFFER, stored, offered)
                self.assertEqual(kept, offered if higher else stored)
        # The reader tells the two apart, and reads as 0 what JSON.parse (after one byte-order
        # mark) reads as 900, so the cases above are real ones.
        self.assertEqual(page.seam("readRecord", record_text(2**53 + 1)), str(2**53 + 1))
        self.assertEqual(page.seam("readRecord", '{"high_score": 900, "note": "\\ud800"}'), "0")
        self.assertEqual(page.seam("readRecord", bom + bom + record_text(900)), "0")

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

    def test_a_write_just_after_the_browser_closed_the_connection_is_kept_with_nothing_said(self):
        browser = self.browser()
        page = GamePage(browser, self.server).open()
        page.start_game()
        browser.wait_for(lambda: kept_record(browser) is not None, "no record was kept")
        self.assertEqual(browser.js_async(KEEP_AT_CLOSE), "watching")
        said = len(browser.read_console())
        # The player clears the site's data: the browser closes every connection to the database,
        # and the game keeps its file at that very moment, before the store's next levelling.
        browser.cdp("Storage.clearDataForOrigin", origin=self.server.url().rstrip("/"), storageTypes="indexeddb")
        self.assertEqual(browser.js_async("window.vexilorTestKeptAtClose.then(arguments[0]);"), "kept")
        self.assertEqual(
            [e["message"] for e in browser.read_console()[said:] if "Error writing to file: " in e["message"]], []
        )
        self.assertEqual(
            browser.driver.execute_async_script(PEEK_KEPT),
            browser.js("return Module.FS.readFile('highscore.json', {encoding: 'utf8'});"),
        )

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
# The browser's answer to whether the site's storage is kept already, held back until the test
# calls window.vexilorTestAnswer.
HOLD_THE_ANSWER = """
if (navigator.permissions) {
  const query = navigator.permissions.query.bind(navigator.permissions);
  navigator.permissions.query = (descriptor) => {
    const answer = query(descriptor);
    if (!descriptor || descriptor.name !== "persistent-storage") return answer;
    return new Promise((resolve) => { window.vexilorTestAnswer = () => resolve(answer); });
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


    def test_is_never_asked_during_play_when_the_browser_answers_late(self):
        scripts = [
            self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=source)["identifier"]
            for source in (NOTE_PERSIST, HOLD_THE_ANSWER)
        ]
        try:
            self.page = GamePage(self.browser, self.server).open()
            self.browser.wait_for(
                lambda: self.browser.js("return typeof window.vexilorTestAnswer === 'function';"),
                "the start screen did not ask whether the storage is kept",
            )
            # The game starts before the browser answers.
            self.page.start_game()
            self.browser.js("window.vexilorTestAnswer();")
            passes = self.page.seam("passes")
            self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 30, "no passes")
            self.assertEqual(self.page.state()["gameOver"], "0")
            asked = self.browser.js("return window.vexilorTestPersist;")
            self.assertNotIn(True, asked, "asked during play")
        finally:
            for identifier in scripts:
                self.browser.cdp("Page.removeScriptToEvaluateOnNewDocument", identifier=identifier)


if __name__ == "__main__":
    unittest.main()
