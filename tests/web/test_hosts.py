"""The page that ships on the hosts people really use, each a test server that behaves like one
(hosts.py): a host that redirects index.html to its folder; a site with the game at its root and
another page beside it; two copies of two versions in two folders of one site; a version that
fails to start, then a fixed one; a new version that comes while a game is played; a tab still
loading its version while another tab lets a new one take over; an install
with a file missing or changed by the host; hosts that send no cache headers or a long max-age;
and the Content-Security-Policy of the hosting notes (docs/hosting.md), which the page runs under with nothing refused."""

import os
import shutil
import tempfile
import unittest

from selenium.common.exceptions import WebDriverException

import harness
from harness import SHIP_START_X, Browser, GamePage
from hosts import (
    KEPT,
    LONG_MAX_AGE,
    NO_CACHE_HEADERS,
    HostServer,
    build_mark,
    file_hashes,
    module_files,
    new_version,
    version_of,
)

CONTROLLED = "return Boolean(navigator.serviceWorker.controller)"

# The page's requests by XMLHttpRequest (its data file's) held back until the test releases them.
HOLD_REQUESTS = """
window.vexilorTestHeld = [];
let released = false;
const send = XMLHttpRequest.prototype.send;
XMLHttpRequest.prototype.send = function (...args) {
  if (released) return send.apply(this, args);
  window.vexilorTestHeld.push(() => send.apply(this, args));
};
window.vexilorTestRelease = () => {
  released = true;
  window.vexilorTestHeld.splice(0).forEach((go) => go());
};
"""

# Every refusal of the policy, noted from the page's first script on.
NOTE_REFUSALS = """
window.vexilorTestRefusals = [];
document.addEventListener("securitypolicyviolation", (e) => {
  window.vexilorTestRefusals.push(e.violatedDirective + " " + e.blockedURI);
});
"""


class Host(unittest.TestCase):
    """A site in a temporary folder, with the page that ships copied where each test puts it."""

    def setUp(self):
        self.site = tempfile.mkdtemp(prefix="vexilor-site-")
        self.addCleanup(shutil.rmtree, self.site, True)
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def put_page(self, path=""):
        folder = os.path.join(self.site, path)
        shutil.copytree(harness.SHIPPED_DIR, folder, dirs_exist_ok=True, copy_function=shutil.copy)
        return folder

    def serve(self, **habits):
        self.server = HostServer(self.site, **habits)
        self.addCleanup(lambda: self.server.close())
        return self.server

    def kept(self):
        return self.browser.driver.execute_async_script(KEPT)

    def wait_until_kept(self, expected):
        """Waits until the workers keep what is expected (an old version's files go once no tab
        is still loading, a moment after the last one has loaded)."""
        seen = []

        def kept_as_expected():
            try:
                seen.append(self.kept())
            except WebDriverException:  # the page is being replaced
                return False
            return seen[-1] == expected

        try:
            self.browser.wait_for(kept_as_expected, "the kept files")
        except AssertionError:
            self.assertEqual(seen[-1] if seen else None, expected)
            raise

    def cache_name(self, path, version):
        return f"vexilor {self.server.url(path)} {version}"

    def visit(self, path="index.html"):
        """Opens the page at path and waits until its worker holds the page."""
        page = GamePage(self.browser, self.server, path=path)
        page.open(fresh=False)
        self.browser.wait_for(lambda: self.browser.js(CONTROLLED), "no service worker took the page")
        return page

    def go_offline(self):
        self.server.close()
        self.browser.cdp("Network.enable")
        self.browser.cdp(
            "Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1
        )

    def plays(self, page):
        page.start_game()
        page.player.hold("d", 0.5)
        self.browser.wait_for(lambda: (page.ship_x() or 0) > SHIP_START_X, "the ship did not move")

    def update_check(self):
        """Stands in for the browser's own look for a new worker, which it may put off."""
        self.browser.driver.execute_async_script(
            "const done = arguments[0];"
            "navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => done(), () => done());"
        )

    def wait_for_new_version(self):
        """Waits until a new version of the worker waits to take over, looking for it again while
        none is installing. Asked from the tab in front: Chromium puts off a background tab's look."""
        self.browser.wait_for(
            lambda: self.browser.js_async(
                "const done = arguments[0];"
                "navigator.serviceWorker.getRegistration().then(async (r) => {"
                "  if (!r.waiting && !r.installing) await r.update().catch(() => {});"
                "  return Boolean(r.waiting);"
                "}).then(done, () => done(false));"
            ),
            "the new version was not fetched",
        )


class Hosts(Host):
    def test_a_host_that_redirects_index_html_to_its_folder_plays_on_a_visit_a_reload_and_offline(self):
        folder = self.put_page("game/")
        self.serve(redirects={"/game/index.html": "/game/"})
        page = self.visit("game/index.html")
        self.assertEqual(self.browser.driver.current_url, self.server.url("game/"))
        self.assertEqual(self.kept(), {self.cache_name("game/", version_of(folder)): file_hashes(folder, "/game/")})
        page.reload()
        self.plays(page)
        self.go_offline()
        page.reload()
        self.plays(page)

    def test_the_game_at_the_root_leaves_another_page_of_the_site_alone(self):
        self.put_page()
        os.makedirs(os.path.join(self.site, "other"))
        with open(os.path.join(self.site, "other", "index.html"), "w") as file:
            file.write("<!doctype html><title>Another page</title><p>Not the game.</p>")
        self.serve()
        self.visit()
        self.browser.driver.get(self.server.url("other/"))
        self.assertEqual(self.browser.driver.title, "Another page")
        self.assertIn("/other/", self.server.requests)
        # Nor does the worker answer it from its cache with the site away: it goes to the network.
        self.go_offline()
        with self.assertRaisesRegex(WebDriverException, "ERR_INTERNET_DISCONNECTED"):
            self.browser.driver.get(self.server.url("other/"))

    def test_two_copies_of_two_versions_in_two_folders_each_keep_their_own_and_play_offline(self):
        first = self.put_page("a/")
        second = os.path.join(self.site, "b")
        new_version(harness.SHIPPED_DIR, second, "b")
        self.assertNotEqual(version_of(first), version_of(second))
        self.serve()
        self.visit("a/")
        self.visit("b/")
        self.assertEqual(
            self.kept(),
            {
                self.cache_name("a/", version_of(first)): file_hashes(first, "/a/"),
                self.cache_name("b/", version_of(second)): file_hashes(second, "/b/"),
            },
        )
        self.go_offline()
        for path, mark in (("a/", None), ("b/", "b")):
            with self.subTest(path):
                page = GamePage(self.browser, self.server, path=path)
                self.browser.driver.get(self.server.url(path))
                page.wait_for_start_screen()
                self.assertEqual(build_mark(self.browser), mark)
                self.plays(page)

    def test_a_new_version_never_reloads_under_a_player_and_takes_over_at_the_next_visit(self):
        folder = self.put_page()
        self.serve()
        page = self.visit()
        page.start_game()
        self.browser.js("window.vexilorTestSameVisit = true;")
        new_version(harness.SHIPPED_DIR, folder, "next")
        self.wait_for_new_version()
        # The game over, as the game tells the page at its end: still no reload over that screen.
        self.browser.js(
            "Module.vexilorPlaying = false;"
            "window.dispatchEvent(new CustomEvent('vexilor-playing', {detail: false}));"
        )
        # The page had its chance to let the new version in (a frame's worth, twice over).
        self.browser.driver.execute_async_script(
            "const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 500);"
        )
        self.assertTrue(self.browser.js("return window.vexilorTestSameVisit === true"), "the page reloaded in play")
        self.assertIsNone(build_mark(self.browser))
        # The next visit: the new version takes over on the start screen.
        self.browser.driver.refresh()
        self.browser.wait_for(lambda: build_mark(self.browser) == "next", "the new version never came")
        page.wait_for_start_screen()
        self.wait_until_kept({self.cache_name("", version_of(folder)): file_hashes(folder, "/")})

    def test_a_tab_still_loading_when_another_lets_a_new_version_in_keeps_the_version_it_started_with(self):
        folder = self.put_page()
        first, first_version = module_files(folder), version_of(folder)
        self.serve()
        playing_tab = self.browser.driver.current_window_handle
        self.visit("")
        # A game in play in this tab (once the game has said where it is, on its start screen): a
        # new version waits.
        GamePage(self.browser, self.server, path="").wait_for_start_screen()
        self.browser.js("Module.vexilorPlaying = true;")

        # A second tab loads the page, its data file's request held back in the page until the
        # test lets it go. (The server cannot hold that moment: Chromium lets no new version in
        # while a tab's index.html is still arriving, and the rest comes from the worker.)
        self.browser.driver.switch_to.new_window("tab")
        loading_tab = self.browser.driver.current_window_handle
        self.browser.cdp("Emulation.setDeviceMetricsOverride", **harness.DESKTOP)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=HOLD_REQUESTS)
        self.browser.driver.get(self.server.url("index.html"))
        self.browser.wait_for(lambda: self.browser.js("return window.vexilorTestHeld.length"), "no request held")

        # A new version, every file of its module new (its data file changed, so its script
        # too), put in place of the old one, whose module's files leave the host.
        def change_data(staging):
            with open(os.path.join(staging, module_files(staging)["data"]), "ab") as file:
                file.write(bytes(16))

        new_version(harness.SHIPPED_DIR, folder, "next", change_data)
        second = module_files(folder)
        self.assertEqual([kind for kind in first if first[kind] == second[kind]], ["wasm"])
        # Looked for from the tab in front, the loading one.
        self.wait_for_new_version()
        self.browser.switch_to(playing_tab)
        # The game over in the first tab, on the start screen: it lets the new version take over,
        # and loads it.
        self.browser.js(
            "Module.vexilorPlaying = false;"
            "window.dispatchEvent(new CustomEvent('vexilor-playing', {detail: false}));"
        )
        self.browser.wait_for(lambda: self.mark_if_loaded() == "next", "the new version did not take over")
        GamePage(self.browser, self.server, path="").wait_for_start_screen()
        # The old version's files are kept while the second tab is still loading.
        self.assertIn(self.cache_name("", first_version), self.kept())

        # The second tab's request goes: it loads the version it began with, whole.
        self.browser.switch_to(loading_tab)
        self.browser.js("window.vexilorTestRelease();")
        page = GamePage(self.browser, self.server)
        page.wait_for_start_screen()
        self.assertIsNone(build_mark(self.browser))
        self.assertEqual(self.browser.js("return performance.getEntriesByType('navigation')[0].type"), "navigate")
        loaded = self.browser.js("return performance.getEntriesByType('resource').map((e) => e.name.split('/').pop())")
        self.assertEqual(sorted(name for name in loaded if name.startswith("vexilor.")), sorted(first.values()))
        self.plays(page)
        # Once no tab is loading, only the new version's files are kept.
        self.wait_until_kept({self.cache_name("", version_of(folder)): file_hashes(folder, "/")})

    def mark_if_loaded(self):
        try:
            if self.browser.js("return document.readyState") == "complete":
                return build_mark(self.browser) or "none"
        except WebDriverException:  # the page is being replaced
            pass
        return None

    def test_a_version_that_fails_to_start_lets_a_fixed_one_in_within_two_reloads(self):
        folder = os.path.join(self.site, "game")

        def break_script(staging):
            path = os.path.join(staging, module_files(staging)["js"])
            with open(path) as file:
                text = file.read()
            with open(path, "w") as file:
                file.write('throw new Error("a broken build");\n' + text)

        new_version(harness.SHIPPED_DIR, folder, "broken", break_script)
        self.serve()
        page = GamePage(self.browser, self.server, path="game/")
        page.open(wait=False)
        self.browser.wait_for(lambda: self.browser.js(CONTROLLED), "no service worker took the broken page")
        self.browser.wait_for(
            lambda: self.browser.js("return !document.getElementById('try-again').hidden"), "the failure was not said"
        )
        new_version(harness.SHIPPED_DIR, folder, "fixed")
        for reload in range(2):
            self.browser.driver.refresh()
            try:
                self.browser.wait_for(lambda: build_mark(self.browser) == "fixed", "the fixed version never came")
                break
            except AssertionError:
                if reload == 1:
                    raise
        page.wait_for_start_screen()
        self.plays(page)

    def test_an_install_that_fails_is_said_once_on_the_console_and_the_page_plays_online(self):
        cases = {
            "a missing file": ({"missing": {"/icons/vexilor-192.png"}}, "icons/vexilor-192.png", "404"),
            "a file the host rewrites": (
                {"rewrites": {"/page.css": lambda body: body + b"\n/* added by the host */\n"}},
                "page.css",
                "not the file of version",
            ),
        }
        self.put_page()
        for name, (habits, file, reason) in cases.items():
            with self.subTest(name):
                self.serve(**habits)
                page = GamePage(self.browser, self.server).open()
                lines = self.browser.wait_for(
                    lambda: [e for e in self.browser.read_console() if "not kept for playing offline" in e["message"]],
                    "the failed install was not said",
                )
                self.assertIn(file, lines[0]["message"])
                self.assertIn(reason, lines[0]["message"])
                self.plays(page)
                self.assertFalse(self.browser.js(CONTROLLED))
                self.assertEqual(
                    len([e for e in self.browser.read_console() if "not kept for playing offline" in e["message"]]), 1
                )
                self.server.close()
                self.browser.console.clear()

    def test_hosts_with_no_cache_headers_or_a_long_max_age_bring_a_new_version_whole(self):
        for name, cache_control in (("no cache headers", NO_CACHE_HEADERS), ("a long max-age", LONG_MAX_AGE)):
            with self.subTest(name):
                folder = self.put_page(name.replace(" ", "-") + "/")
                path = os.path.basename(folder.rstrip("/")) + "/"
                self.serve(cache_control=cache_control)
                page = self.visit(path)
                page.reload()
                version = new_version(harness.SHIPPED_DIR, folder, "next")
                self.update_check()
                self.browser.driver.refresh()
                self.browser.wait_for(lambda: build_mark(self.browser) == "next", "the new version never came")
                page.wait_for_start_screen()
                self.wait_until_kept({self.cache_name(path, version): file_hashes(folder, "/" + path)})
                # Every file the page runs is the new version's: offline, from the worker alone.
                self.go_offline()
                page.reload()
                self.assertEqual(build_mark(self.browser), "next")
                self.plays(page)
                self.browser.cdp("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1, uploadThroughput=-1)

    def test_the_page_runs_under_the_hosting_notes_content_security_policy_with_nothing_refused(self):
        self.put_page()
        self.serve()
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=NOTE_REFUSALS)
        page = self.visit()
        self.plays(page)
        page.reload()
        self.plays(page)
        self.assertEqual(self.browser.js("return window.vexilorTestRefusals"), [])
        self.assertEqual(harness.page_entries(self.browser.read_console()), [])
        # The policy is the one in force: an inline script does not run.
        self.assertIsNone(
            self.browser.js(
                "const s = document.createElement('script'); s.textContent = 'window.vexilorTestInline = 1';"
                "document.head.append(s); return window.vexilorTestInline;"
            )
        )
        sent = self.browser.js(
            "return fetch(location.href, {cache: 'no-store'}).then((r) => r.headers.get('content-security-policy'));"
        )
        self.assertEqual(sent, harness.CONTENT_SECURITY_POLICY)


if __name__ == "__main__":
    unittest.main()
