"""The page says what it is doing, in the picture's place: that it is loading while the files
come over a slow network (then the game), and that the game cannot run when one of its files fails
to download (every way a download fails, for a page script, the module's script, the module and
the data) or a pass throws, with a way to try again, the file and the reason on the console once,
and the record set in the failing pass kept before the offer to try again; and when the page's
first script, which says all that, fails itself, the page's stylesheet says it within 30 s. Errors
that are not the game's (another site's script, a stylesheet or icon that fails) leave the game
playing."""

import json
import os
import re
import shutil
import tempfile
import unittest

import engines
import harness
from harness import Browser, GamePage
from hosts import HostServer, module_files
from test_record import PEEK_KEPT

# What the page shows in the picture's place: an element counts where it is laid out and visible
# (the failure is shown by the page's scripts or, without them, by its stylesheet).
STATUS = """
const seen = (id) => {
  const element = document.getElementById(id);
  return element.getClientRects().length > 0 && getComputedStyle(element).visibility === "visible";
};
const failed = seen("cannot-run");
return {shown: seen("status"),
        text: (failed ? document.querySelector("#cannot-run p") : document.getElementById("status-text")).textContent,
        detail: failed ? document.getElementById("status-detail").textContent : "", progress: seen("status-progress"),
        progressValue: document.getElementById("status-progress").value, tryAgain: seen("try-again")};
"""


def status(browser):
    return browser.js(STATUS)


def failure_lines(browser):
    return [e for e in harness.page_entries(browser.read_console()) if "the game cannot run" in e["message"]]


def not_black(picture):
    return picture.convert("L").getextrema()[1] > 64


def first_script(folder):
    """The path on the site of the page's first script: status.js (named by its contents), which
    says every other file's failure."""
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as index:
        return "/" + re.search(r'<script[^>]*\ssrc="([^"]+)"', index.read()).group(1)


def game_files(folder):
    """{what: the file's path on the site} of the files the game needs: a script of the page's own
    (one after the first, which is the one that says things), the module's script, the module and
    its data."""
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as index:
        scripts = re.findall(r'<script[^>]*\ssrc="([^"]+)"', index.read())
    module = module_files(folder)
    page_script = [s for s in scripts[1:] if s != module["js"]][0]
    return {
        "a page script": "/" + page_script,
        "the module's script": "/" + module["js"],
        "the module": "/" + module["wasm"],
        "the data": "/" + module["data"],
    }


def forget_console(browser):
    """What the console holds from before is left behind (WebKit's is the page's own)."""
    browser.go("about:blank")
    browser.read_console()
    if browser.name != "webkit":
        browser.console.clear()


def assert_said(test, browser, page, name, reason=""):
    """The failure is said in the picture's place with a way to try again, and on the console
    once, naming the file (its name) and the reason given."""
    said = browser.wait_for(lambda: _status_if(browser, lambda s: s["tryAgain"]), f"no failure said for {name}")
    test.assertTrue(said["shown"])
    test.assertIn("cannot run", said["text"])
    test.assertIn(name, said["detail"])
    test.assertIn(reason, said["detail"])
    test.assertTrue(not_black(page.picture()))
    # The game never started under the failure screen (with a file of it missing or cut short).
    test.assertFalse(browser.js("return Boolean(window.Module && Module.calledRun);"))
    if browser.name == "webkit":
        # WebKit's console is tapped only once the page has loaded: after these failures.
        return
    entries = harness.page_entries(browser.read_console(), ("SEVERE",))
    if browser.name == "chromium":
        # Chromium's log holds every tab's: this page's lines are those of its server.
        entries = [e for e in entries if page.server.url() in e["message"]]
    lines = [e for e in entries if "the game cannot run" in e["message"]]
    test.assertEqual(len(lines), 1, lines)
    test.assertIn(name, lines[0]["message"])
    # Nothing else of the page's on the console: no uncaught error beside the line.
    test.assertEqual([e for e in entries if e not in lines], [])


def open_in_windows(test, browser, cases, path, prepare=None):
    """Opens the shipped page in a window of its own for each case ({case: the host's habits for
    the file at path}), all at once, so that the page's patience is waited for once; checks that
    each says it is loading as it opens. Windows, not tabs: WebKit keeps a tab behind another
    hidden, and a hidden page's clock stands still. prepare(case, server), when given, readies
    each window before it opens the page. Gives {case: (the window, its server)}."""
    windows = {}
    for case, habits in cases.items():
        server = HostServer(harness.SHIPPED_DIR, **habits(path))
        test.addCleanup(server.close)
        windows[case] = (browser.new_window("window"), server)
        browser.show(harness.DESKTOP)
        if prepare:
            prepare(case, server)
        browser.go(server.url("index.html"))
        loading = browser.wait_for(lambda: _status_if(browser, lambda s: s["shown"]), f"nothing shown for {case}")
        test.assertTrue(loading["text"].startswith("Loading"), (case, loading))
        test.assertFalse(loading["tryAgain"], case)
    return windows


def assert_said_by_the_stylesheet(test, browser, page):
    """The page's first script did not run: the page says the game cannot run all the same, in the
    picture's place, naming that script, with the way to try again (its stylesheet alone, 30 s
    after the page showed), and the game never started."""
    said = browser.wait_for(lambda: _status_if(browser, lambda s: s["tryAgain"]), "no failure said for status.js")
    test.assertIn("cannot run", said["text"])
    test.assertIn("status.js: it did not run within 30 s", said["detail"])
    test.assertTrue(not_black(page.picture()))
    test.assertFalse(browser.js("return Boolean(window.Module && Module.calledRun);"))


def assert_module_said_why(test, browser, windows):
    """Each window's module, held back, said why on the console once (one line a window, each
    naming status.js). WebKit's console is tapped only once the page has loaded: after these
    lines."""
    if browser.name == "webkit":
        return
    lines = failure_lines(browser)
    test.assertEqual(len(lines), windows, lines)
    for line in lines:
        test.assertIn("status.js", line["message"])


def click_try_again(browser):
    """Clicks the way to try again, and waits until the page it opens has replaced this one and is
    whole: until then a look at the page may see the old one, or a new one not yet parsed."""
    box = browser.js(
        "window.vexilorBeforeTryAgain = true;"
        "const r = document.getElementById('try-again').getBoundingClientRect(); return [r.left, r.top, r.width, r.height];"
    )
    browser.click(box[0] + box[2] / 2, box[1] + box[3] / 2)
    browser.wait_for(
        lambda: _answer_if(browser, "return !window.vexilorBeforeTryAgain && document.readyState === 'complete';"),
        "the page did not open again",
    )


def _answer_if(browser, script):
    try:
        return browser.js(script)
    except Exception:  # the page is still being replaced by the navigation
        return None


def _status_if(browser, condition):
    found = _answer_if(browser, STATUS)
    return found if found is not None and condition(found) else None


def half(body):
    return body[: len(body) // 2]


# Every way a download fails that a server makes, as the habits of the host that makes it.
SERVED_FAILURES = {
    "an HTTP error": lambda path: {"missing": {path}},
    "a connection closed partway": lambda path: {"cuts": {path: 0.5}},
    "a file cut short": lambda path: {"rewrites": {path: half}},
}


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

    def test_a_browser_without_webassembly_is_said_with_a_way_to_try_again(self):
        cases = {
            # A script run before the page's takes WebAssembly away, as a browser without it.
            "no WebAssembly": ({}, "delete window.WebAssembly;", "cannot run WebAssembly"),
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


    def test_every_file_that_the_browser_blocks_is_said_by_name(self):
        # The browser's own blocking, as a content blocker, a firewall or a lost connection gives:
        # a network failure ("Failed to fetch"), not an HTTP error.
        for what, path in game_files(harness.SHIPPED_DIR).items():
            name = path.lstrip("/")
            with self.subTest(what):
                server = self.serve(harness.SHIPPED_DIR)
                page = GamePage(self.browser, server)
                forget_console(self.browser)
                self.browser.cdp("Network.enable")
                self.browser.cdp("Network.setBlockedURLs", urls=[server.url(name)])
                try:
                    page.open(wait=False)
                    assert_said(self, self.browser, page, name)
                finally:
                    self.browser.cdp("Network.setBlockedURLs", urls=[])
                    self.browser.cdp("Network.disable")

    def test_the_first_script_blocked_or_stalling_is_said_within_30_s(self):
        # As the browser's blocking makes it ("Failed to fetch"), and half the file, then nothing
        # (the page is never read past it: no later script runs). The driver waits for no page to
        # load (a stalled one never does).
        browser = Browser(page_load_strategy="none")
        self.addCleanup(browser.close)
        path = first_script(harness.SHIPPED_DIR)
        cases = {"the browser blocking it": lambda path: {}, "a download that stalls": lambda path: {"stalls": {path: 0.5}}}

        def prepare(case, server):
            # The window's own blocking, set before it asks for anything.
            if case == "the browser blocking it":
                browser.cdp("Network.enable")
                browser.cdp("Network.setBlockedURLs", urls=[server.url(path.lstrip("/"))])

        windows = open_in_windows(self, browser, cases, path, prepare)
        for case, (handle, server) in windows.items():
            with self.subTest(case):
                browser.switch_to(handle)
                assert_said_by_the_stylesheet(self, browser, GamePage(browser, server))
        # Only the blocked window's module ran, to say why.
        assert_module_said_why(self, browser, 1)

    def test_a_download_that_stalls_is_said_by_name(self):
        # Half of each file, then nothing: every file in a tab of its own, all at once, so that
        # the page's patience is waited for once. The driver waits for no page to load (these
        # never do).
        browser = Browser(page_load_strategy="none")
        self.addCleanup(browser.close)
        tabs = {}
        for what, path in game_files(harness.SHIPPED_DIR).items():
            server = self.serve(harness.SHIPPED_DIR, stalls={path: 0.5})
            tabs[what] = (browser.new_window(), server, path.lstrip("/"))
            browser.show(harness.DESKTOP)
            browser.go(server.url("index.html"))
        for what, (handle, server, name) in tabs.items():
            with self.subTest(what):
                browser.switch_to(handle)
                assert_said(self, browser, GamePage(browser, server), name, "nothing arrived for 30 s")


class DownloadFailures(unittest.TestCase):
    """Every way a server makes a download fail, for each of the game's files, in every engine."""

    engines = engines.ALL

    def test_every_file_that_fails_to_download_is_said_by_name(self):
        browser = engines.launch()
        self.addCleanup(browser.close)
        for what, path in game_files(harness.SHIPPED_DIR).items():
            for way, habits in SERVED_FAILURES.items():
                with self.subTest(f"{way} for {what}"):
                    server = HostServer(harness.SHIPPED_DIR, **habits(path))
                    self.addCleanup(server.close)
                    page = GamePage(browser, server)
                    forget_console(browser)
                    page.open(wait=False)
                    assert_said(self, browser, page, path.lstrip("/"))


class FirstScriptFailures(unittest.TestCase):
    """The page's first script, which says every other file's failure, failing to download as a
    server makes it, in every engine: the page says so all the same, and trying again plays."""

    engines = engines.ALL

    def test_the_first_script_that_fails_to_download_is_said_within_30_s(self):
        browser = engines.launch()
        self.addCleanup(browser.close)
        windows = open_in_windows(self, browser, SERVED_FAILURES, first_script(harness.SHIPPED_DIR))
        for way, (handle, server) in windows.items():
            with self.subTest(way):
                browser.switch_to(handle)
                assert_said_by_the_stylesheet(self, browser, GamePage(browser, server))
        assert_module_said_why(self, browser, len(windows))
        # Trying again (a link: there is no script to reload), the file back in place, plays.
        handle, server = windows["an HTTP error"]
        browser.switch_to(handle)
        server.missing.clear()
        click_try_again(browser)
        page = GamePage(browser, server)
        page.wait_for_start_screen()
        self.assertFalse(status(browser)["shown"])


class OutsideErrors(unittest.TestCase):
    """Errors that are not the game's, during play: the game plays on, with nothing said over it."""

    def test_errors_of_other_sites_scripts_and_failed_stylesheets_leave_the_game_playing(self):
        browser = Browser()
        self.addCleanup(browser.close)
        other_folder = tempfile.mkdtemp(prefix="vexilor-other-site-")
        self.addCleanup(shutil.rmtree, other_folder)
        with open(os.path.join(other_folder, "throws.js"), "w") as script:
            script.write('throw new Error("a bug of another site");\n')
        other_site = harness.StaticServer(other_folder)
        self.addCleanup(other_site.close)
        # No Content-Security-Policy: a browser extension's script is not bound by the page's.
        server = HostServer(harness.TEST_DIR, content_security_policy=None)
        self.addCleanup(server.close)
        page = GamePage(browser, server).open()
        page.start_game()
        # What the page's own listeners hear of errors.
        browser.js(
            "window.testHeard = []; window.addEventListener('error', (e) => testHeard.push("
            "e.message || (e.target.src || e.target.href).split('/').pop()), true);"
        )
        outside = {
            # As a browser extension's script in the page: "Script error.", no file of the page's.
            "a script of another site that throws": ("script", other_site.url("throws.js"), None),
            "a script of another site that does not load": ("script", other_site.url("missing.js"), None),
            # A script the page did not load, written into it.
            "a script put in the page that throws": ("script", None, 'throw new Error("not the game\'s");'),
            "a stylesheet that does not load": ("link-stylesheet", "missing.css", None),
            "an icon that does not load": ("link-icon", "missing.png", None),
        }
        for name, (kind, url, text) in outside.items():
            with self.subTest(name):
                passes = page.seam("passes")
                browser.js_async(
                    """
                    const [kind, url, text, done] = arguments;
                    const element = document.createElement(kind === "script" ? "script" : "link");
                    if (kind !== "script") element.rel = kind.slice(5);
                    element.onload = element.onerror = () => setTimeout(done, 500);
                    // (A browser may fetch an icon without telling the page.)
                    if (kind === "link-icon") setTimeout(done, 3000);
                    if (url) element[kind === "script" ? "src" : "href"] = url;
                    if (text) { element.textContent = text; setTimeout(done, 500); }
                    document.head.appendChild(element);
                    """,
                    kind,
                    url,
                    text,
                )
                browser.wait_for(lambda: page.seam("passes") > passes + 30, "the game stopped")
                self.assertFalse(status(browser)["shown"], status(browser))
                self.assertEqual(page.state()["game_started"], "1")
                self.assertEqual(failure_lines(browser), [])
        # Each error came to the page as it would from such a script or file.
        heard = " | ".join(browser.js("return window.testHeard;"))
        for error in ("Script error.", "missing.js", "not the game's", "missing.css"):
            self.assertIn(error, heard)


if __name__ == "__main__":
    unittest.main()
