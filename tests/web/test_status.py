"""The page says what it is doing, in the picture's place: that it is loading while the files
come over a slow network (then the game), and that the game cannot run when its module's file is
missing or a pass throws, with a way to try again, the reason on the console once, and the
record set in the failing pass kept before the offer to try again."""

import json
import unittest

import harness
from harness import Browser, GamePage
from hosts import HostServer, module_files
from test_record import PEEK_KEPT

STATUS = """
const status = document.getElementById("status");
const shown = (id) => !document.getElementById(id).hidden;
return {shown: !status.hidden, text: document.getElementById("status-text").textContent,
        detail: document.getElementById("status-detail").textContent, progress: shown("status-progress"),
        progressValue: document.getElementById("status-progress").value, tryAgain: shown("try-again")};
"""


def status(browser):
    return browser.js(STATUS)


def failure_lines(browser):
    return [e for e in harness.page_entries(browser.read_console()) if "the game cannot run" in e["message"]]


def not_black(picture):
    return picture.convert("L").getextrema()[1] > 64


class Status(unittest.TestCase):
    def setUp(self):
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def serve(self, folder, **habits):
        server = HostServer(folder, **habits)
        self.addCleanup(server.close)
        return server

    def test_a_slow_network_shows_the_page_loading_with_progress_then_the_game(self):
        # A phone's network: every answer 150 ms late, then 300 KB a second.
        server = self.serve(harness.SHIPPED_DIR, delays={"": 0.15}, bytes_per_second=300_000)
        page = GamePage(self.browser, server)
        self.browser.cdp("Storage.clearDataForOrigin", origin=server.url().rstrip("/"), storageTypes="all")
        self.browser.cdp("Emulation.setDeviceMetricsOverride", **harness.DESKTOP)
        self.browser.cdp("Page.navigate", url=server.url("index.html"))
        loading = self.browser.wait_for(
            lambda: self._status_if(lambda s: s["shown"] and s["text"].startswith("Loading")), "no loading state"
        )
        self.assertFalse(loading["tryAgain"])
        # The loading state is in the picture's place, in words: not a black page.
        self.assertTrue(not_black(page.picture()), "the page is black while it loads")
        self.browser.wait_for(
            lambda: self._status_if(lambda s: s["progress"] and s["progressValue"] > 0), "no progress shown"
        )
        page.wait_for_start_screen()
        self.assertFalse(status(self.browser)["shown"])
        self.assertEqual(failure_lines(self.browser), [])

    def _status_if(self, condition, browser=None):
        try:
            found = status(browser or self.browser)
        except Exception:  # the page is still being replaced by the navigation
            return None
        return found if condition(found) else None

    def test_a_missing_module_file_is_said_in_the_pictures_place_with_a_way_to_try_again(self):
        module = module_files(harness.SHIPPED_DIR)["wasm"]
        server = self.serve(harness.SHIPPED_DIR, missing={"/" + module})
        page = GamePage(self.browser, server).open(wait=False)
        said = self.browser.wait_for(lambda: self._status_if(lambda s: s["tryAgain"]), "no failure said")
        self.assertTrue(said["shown"])
        self.assertIn("cannot run", said["text"])
        self.assertTrue(not_black(page.picture()))
        lines = failure_lines(self.browser)
        self.assertEqual(len(lines), 1, lines)
        self.assertIn(module, lines[0]["message"])
        # Trying again with the file back in place plays.
        server.close()
        server = self.serve(harness.SHIPPED_DIR)
        page.server = server
        self.browser.driver.get(server.url("index.html"))
        page.wait_for_start_screen()
        self.assertFalse(status(self.browser)["shown"])

    def test_a_browser_without_webassembly_or_a_module_cut_short_is_said_with_a_way_to_try_again(self):
        wasm = "/" + module_files(harness.SHIPPED_DIR)["wasm"]
        cases = {
            # A script run before the page's takes WebAssembly away, as a browser without it.
            "no WebAssembly": ({}, "delete window.WebAssembly;", "cannot run WebAssembly"),
            # The server sends half of the module, as a connection cut short with a short length.
            "a module cut short": ({"rewrites": {wasm: lambda body: body[: len(body) // 2]}}, None, "the module stopped"),
        }
        for name, (habits, before, reason) in cases.items():
            with self.subTest(name):
                browser = Browser()
                try:
                    server = self.serve(harness.SHIPPED_DIR, **habits)
                    if before:
                        browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=before)
                    page = GamePage(browser, server).open(wait=False)
                    said = browser.wait_for(lambda: self._status_if(lambda s: s["tryAgain"], browser), "no failure said")
                    self.assertTrue(said["shown"])
                    self.assertIn("cannot run", said["text"])
                    self.assertIn(reason, said["detail"])
                    self.assertTrue(not_black(page.picture()))
                    lines = failure_lines(browser)
                    self.assertEqual(len(lines), 1, lines)
                    self.assertIn(reason, lines[0]["message"])
                finally:
                    browser.close()

    def test_a_pass_that_throws_is_said_once_the_passes_stop_and_the_record_it_set_is_kept(self):
        server = self.serve(harness.TEST_DIR)
        page = GamePage(self.browser, server).open()
        record = json.dumps({"high_score": 777777})
        page.seam("failNextPass", record)
        said = self.browser.wait_for(lambda: self._status_if(lambda s: s["tryAgain"]), "no failure said")
        self.assertIn("cannot run", said["text"])
        self.assertIn("the seam made this pass fail", said["detail"])
        # The record was written before the offer to try again.
        self.assertEqual(self.browser.driver.execute_async_script(PEEK_KEPT), record)
        # No more passes: the picture is not drawn on as if nothing had happened.
        passes = page.seam("passes")
        self.browser.driver.execute_async_script(
            "const done = arguments[0]; let n = 0; (function f() { if (++n > 10) done(); else requestAnimationFrame(f); })();"
        )
        self.assertEqual(page.seam("passes"), passes)
        lines = failure_lines(self.browser)
        self.assertEqual(len(lines), 1, lines)
        # Try again: the page loads anew with the record.
        button = self.browser.js(
            "const r = document.getElementById('try-again').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];"
        )
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.cdp("Input.dispatchMouseEvent", type=kind, x=button[0], y=button[1], button="left", clickCount=1)
        self.browser.wait_for(lambda: self._status_if(lambda s: not s["tryAgain"]), "the page did not load again")
        page.wait_for_start_screen()
        self.assertEqual(int(page.state()["high_score"]), 777777)


if __name__ == "__main__":
    unittest.main()
