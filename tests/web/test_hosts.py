"""The page that ships on the hosts people really use, each a test server that behaves like one
(hosts.py): a host that redirects index.html to its folder; a site with the game at its root and
another page beside it; two copies of two versions in two folders of one site; a version that
fails to start (its module's script or its first page script broken), then a fixed one; a new
version that comes while a game is played; a tab still loading its version while another brings
a new one; an install with a file missing or changed by the host, and one of a new worker alone;
hosts that send no cache headers, a long max-age, or ten minutes' max-age with the old files
removed at each upload; and the Content-Security-Policy of the hosting notes (docs/hosting.md), which the page runs under with
nothing refused. No test sees the page reload itself: it never does."""

import os
import re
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
    PAGE_SOURCES,
    WORKER,
    HostServer,
    _wait_past_the_second_of,
    build_mark,
    file_hashes,
    list_files_for_worker,
    module_files,
    named,
    new_version,
    version_of,
)

CONTROLLED = "return Boolean(navigator.serviceWorker.controller)"

# Ten minutes' freshness on every file, as some hosts send.
TEN_MINUTES = "public, max-age=600"

# Set in a page once it has loaded; still set later only if the page never loaded again.
MARK_VISIT = "window.vexilorTestSameVisit = true;"
SAME_VISIT = "return window.vexilorTestSameVisit === true"

# A file named by its contents.
CONTENT_NAMED = re.compile(r"\.[0-9a-f]{16}\.[a-z]+$")

# The page's files named by their contents that the tab in front loaded (paths on the site; not
# the manifest's icons, which the browser loads as it likes).
LOADED = (
    "return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)"
    ".filter((p) => /\\.[0-9a-f]{16}\\.[a-z]+$/.test(p) && !p.includes('/icons/'));"
)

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

    def wait_for_version(self, path, version):
        """Waits until the worker of a version has taken over (the version's files kept, no
        worker installing or waiting), looking for it again while none is installing. Asked from
        the tab in front: Chromium puts off a background tab's look."""
        self.browser.wait_for(
            lambda: self.browser.js_async(
                harness.TAKEN_OVER,
                self.cache_name(path, version),
            ),
            "the new version did not take over",
        )

    def played_whole(self, page, versions):
        """Waits for the start screen of the tab in front, checks that it loaded every file of
        one version and no other's, and that it plays; gives that version's mark. versions:
        {mark: the files of that version, as file_hashes gives them}."""
        page.wait_for_start_screen()
        mark = build_mark(self.browser)
        self.assertIn(mark, versions)
        own = {path for path in versions[mark] if CONTENT_NAMED.search(path) and "/icons/" not in path}
        self.assertEqual(set(self.browser.js(LOADED)), own, f"not the files of version {mark}")
        self.plays(page)
        return mark


class Hosts(Host):
    def test_a_host_that_redirects_index_html_to_its_folder_plays_on_a_visit_a_reload_and_offline(self):
        folder = self.put_page("game/")
        self.serve(redirects={"/game/index.html": "/game/"})
        page = self.visit("game/index.html")
        self.assertEqual(self.browser.driver.current_url, self.server.url("game/"))
        self.assertEqual(self.kept(), {self.cache_name("game/", version_of(folder)): file_hashes(folder, "/game/")})
        page.reload()
        self.plays(page)
        # The redirect again, now through the worker.
        self.browser.driver.get(self.server.url("game/index.html"))
        self.assertEqual(self.browser.driver.current_url, self.server.url("game/"))
        self.plays(page)
        self.go_offline()
        page.reload()
        self.plays(page)

    def test_a_host_that_redirects_index_html_plays_offline_straight_after_the_first_visit(self):
        # What the worker keeps of index.html, fetched through the redirect, is all an offline
        # reload has: a kept redirect would be refused.
        self.put_page("game/")
        self.serve(redirects={"/game/index.html": "/game/"})
        page = self.visit("game/index.html")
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

    def test_a_new_version_takes_over_during_play_without_a_reload_and_shows_at_the_next_visit(self):
        folder = self.put_page()
        self.serve()
        page = self.visit()
        page.start_game()
        self.browser.js(MARK_VISIT)
        version = new_version(harness.SHIPPED_DIR, folder, "next")
        self.wait_for_version("", version)
        # The game goes on, as the version it started with, and ends on the game-over screen.
        before = page.ship_x()
        page.player.hold("d", 0.5)
        self.browser.wait_for(lambda: (page.ship_x() or 0) > before, "the ship did not move")
        self.browser.js("window.dispatchEvent(new CustomEvent('vexilor-playing', {detail: false}));")
        # A frame's worth, twice over, for anything to happen.
        self.browser.driver.execute_async_script(
            "const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(done)), 500);"
        )
        self.assertTrue(self.browser.js(SAME_VISIT), "the page loaded again")
        self.assertIsNone(build_mark(self.browser))
        # The next visit shows the new version; the old one's files go once no tab open when it
        # took over is left.
        self.browser.driver.refresh()
        self.assertEqual(self.played_whole(page, {"next": file_hashes(folder, "/")}), "next")
        self.wait_until_kept({self.cache_name("", version): file_hashes(folder, "/")})

    def test_a_tab_still_loading_when_another_brings_a_new_version_plays_the_version_it_started_with(self):
        folder = self.put_page()
        first_version, first_files = version_of(folder), file_hashes(folder, "/")
        self.serve()
        playing_tab = self.browser.driver.current_window_handle
        page = self.visit("")
        page.wait_for_start_screen()
        self.browser.js(MARK_VISIT)
        page.start_game()

        # A second tab loads the page, its data file's request held back in the page until the
        # test lets it go. (The server cannot hold that moment: Chromium lets no new version in
        # while a tab's index.html is still arriving, and the rest comes from the worker.)
        self.browser.driver.switch_to.new_window("tab")
        loading_tab = self.browser.driver.current_window_handle
        self.browser.cdp("Emulation.setDeviceMetricsOverride", **harness.DESKTOP)
        self.browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=HOLD_REQUESTS)
        self.browser.driver.get(self.server.url("index.html"))
        self.browser.wait_for(lambda: self.browser.js("return window.vexilorTestHeld.length"), "no request held")
        self.browser.js(MARK_VISIT)

        # A new version, every file of its module new (its data file changed, so its script
        # too), put in place of the old one, whose files leave the host.
        def change_data(staging):
            files = module_files(staging)
            with open(os.path.join(staging, files["data"]), "ab") as file:
                file.write(bytes(16))
            # The module's script knows its data's size, as a build that changed the data would.
            script = os.path.join(staging, files["js"])
            with open(script) as file:
                text = file.read()
            size = os.path.getsize(os.path.join(staging, files["data"]))
            changed = re.sub(r'"remote_package_size":\d+', f'"remote_package_size":{size}', text)
            self.assertNotEqual(changed, text)
            with open(script, "w") as file:
                file.write(changed)

        first_module = module_files(folder)
        version = new_version(harness.SHIPPED_DIR, folder, "next", change_data)
        second_module = module_files(folder)
        self.assertEqual([kind for kind in first_module if first_module[kind] == second_module[kind]], ["wasm"])
        # A third tab brings it: it shows the new version, whose worker takes over.
        self.browser.driver.switch_to.new_window("tab")
        bringing_tab = self.browser.driver.current_window_handle
        self.browser.cdp("Emulation.setDeviceMetricsOverride", **harness.DESKTOP)
        self.browser.driver.get(self.server.url(""))
        new_files = file_hashes(folder, "/")
        self.assertEqual(self.played_whole(GamePage(self.browser, self.server, path=""), {"next": new_files}), "next")
        self.wait_for_version("", version)

        # The second tab's request goes: it loads the version it began with, whole, and plays.
        self.browser.switch_to(loading_tab)
        self.browser.js("window.vexilorTestRelease();")
        loading = GamePage(self.browser, self.server)
        self.assertIsNone(self.played_whole(loading, {None: first_files}))
        self.assertTrue(self.browser.js(SAME_VISIT), "the loading tab loaded again")
        # The first tab plays on, as it was.
        self.browser.switch_to(playing_tab)
        before = page.ship_x()
        page.player.hold("d", 0.5)
        self.browser.wait_for(lambda: (page.ship_x() or 0) > before, "the ship did not move")
        self.assertTrue(self.browser.js(SAME_VISIT), "the playing tab loaded again")
        self.assertIsNone(build_mark(self.browser))
        # With the tabs of the old version gone (closed, or loaded again: the new version), only
        # the new version's files are kept.
        for tab in (loading_tab, bringing_tab):
            self.browser.switch_to(tab)
            self.browser.driver.close()
        self.browser.switch_to(playing_tab)
        self.browser.driver.refresh()
        self.assertEqual(self.played_whole(page, {"next": new_files}), "next")
        self.wait_until_kept({self.cache_name("", version): new_files})

    def test_a_broken_version_then_a_fixed_one_plays_the_fixed_one_at_the_next_reload(self):
        def prepend_throw(path):
            with open(path) as file:
                text = file.read()
            with open(path, "w") as file:
                file.write('throw new Error("a broken build");\n' + text)

        cases = {
            "the module's script": lambda staging: prepend_throw(os.path.join(staging, module_files(staging)["js"])),
            "the first page script": lambda staging: prepend_throw(os.path.join(staging, named(staging, "page.js"))),
        }
        self.serve()
        for number, (name, breaks) in enumerate(cases.items()):
            with self.subTest(name):
                path = f"game{number}/"
                folder = os.path.join(self.site, path)
                broken = new_version(harness.SHIPPED_DIR, folder, "broken", breaks)
                page = GamePage(self.browser, self.server, path=path)
                page.open(wait=False, fresh=False)
                self.browser.wait_for(lambda: self.browser.js(CONTROLLED), "no service worker took the broken page")
                # The broken version is the one kept, whole.
                self.wait_until_kept_too(path, broken, file_hashes(folder, "/" + path))
                self.assertFalse(page.shows_start_screen())
                new_version(harness.SHIPPED_DIR, folder, "fixed")
                self.browser.driver.refresh()
                self.assertEqual(self.played_whole(page, {"fixed": file_hashes(folder, "/" + path)}), "fixed")

    def wait_until_kept_too(self, path, version, files):
        """Waits until a version's files are kept whole, whatever else is."""
        name = self.cache_name(path, version)
        self.browser.wait_for(lambda: self.kept().get(name) == files, f"version {version} was not kept")

    def test_an_install_that_fails_is_said_once_on_the_console_and_the_page_plays_online(self):
        folder = self.put_page()
        icon, style = named(folder, "icons/vexilor-192.png"), named(folder, "page.css")
        cases = {
            "a missing file": ({"missing": {"/" + icon}}, icon, "404"),
            "a file the host rewrites": (
                {"rewrites": {"/" + style: lambda body: body + b"\n/* added by the host */\n"}},
                style,
                "not the file of version",
            ),
        }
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
                # Its worker takes over; the old version's files go once the tab open then is gone.
                self.wait_for_version(path, version)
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

    def test_a_new_worker_alone_whose_install_fails_leaves_the_offline_copy_whole(self):
        folder = self.put_page()
        self.serve()
        page = self.visit()
        kept = {self.cache_name("", version_of(folder)): file_hashes(folder, "/")}
        self.assertEqual(self.kept(), kept)
        # A new worker, every other file as it was; one of them missing on the host now.
        template = os.path.join(self.site, "..", os.path.basename(self.site) + "-worker.js")
        self.addCleanup(os.remove, template)
        with open(os.path.join(PAGE_SOURCES, WORKER)) as source, open(template, "w") as changed:
            changed.write(source.read() + "// Another worker.\n")
        _wait_past_the_second_of(folder)
        list_files_for_worker(folder, template)
        self.assertNotIn(self.cache_name("", version_of(folder)), kept)
        icon = named(folder, "icons/vexilor-192.png")
        self.server.missing.add("/" + icon)
        self.update_check()
        self.browser.wait_for(
            lambda: [e for e in self.browser.read_console() if "not kept for playing offline" in e["message"]],
            "the failed install was not said",
        )
        self.assertEqual(self.kept(), kept)
        self.go_offline()
        page.reload()
        self.plays(page)

    def test_a_host_with_ten_minutes_max_age_and_old_files_removed_plays_one_version_whole_at_every_navigation(self):
        folder = self.put_page("game/")
        self.serve(cache_control=TEN_MINUTES)
        page = self.visit("game/")
        versions = {None: file_hashes(folder, "/game/")}
        address = self.server.url("game/")

        def new_tab():
            self.browser.driver.switch_to.new_window("tab")
            self.browser.cdp("Emulation.setDeviceMetricsOverride", **harness.DESKTOP)
            self.browser.driver.get(address)

        navigations = {
            "a new tab at the folder's address": new_tab,
            "the address again in the same tab": lambda: self.browser.driver.get(address),
            "a reload": self.browser.driver.refresh,
        }
        for name, navigate in navigations.items():
            with self.subTest(name):
                mark = name.split()[1]
                new_version(harness.SHIPPED_DIR, folder, mark)
                versions[mark] = file_hashes(folder, "/game/")
                shown = []
                for _ in range(3):
                    navigate()
                    shown.append(self.played_whole(GamePage(self.browser, self.server, path="game/"), versions))
                    if shown[-1] == mark:
                        break
                self.assertEqual(shown[-1], mark, f"shown: {shown}")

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
