"""The page that ships, as an app: its manifest is found and valid and Chromium finds nothing
against installing it; after one visit it starts and plays with no network; a rebuilt page
served at the same address shows at the next visit and replaces the kept files whole, and the
record stays."""

import json
import os
import re
import shutil
import tempfile
import unittest

from PIL import Image
from selenium.common.exceptions import WebDriverException

import harness
from engines import BidiError
from harness import SHIP_START_X, GamePage, StaticServer
from hosts import KEPT, file_hashes, list_files_for_worker, version_of

# The record as the page keeps it: highscore.json's text in the origin's IndexedDB.
KEEP_RECORD = """
const done = arguments[arguments.length - 1];
const request = indexedDB.open("vexilor", 1);
request.onupgradeneeded = () => request.result.createObjectStore("files");
request.onsuccess = () => {
  const transaction = request.result.transaction("files", "readwrite");
  transaction.objectStore("files").put(arguments[0], "highscore.json");
  transaction.oncomplete = () => { request.result.close(); done(true); };
  transaction.onerror = () => done(false);
};
request.onerror = () => done(false);
"""


class Installable(harness.PageTest):
    folder = harness.SHIPPED_DIR

    def test_the_manifest_is_found_and_valid_and_nothing_keeps_the_page_from_installing(self):
        found = self.browser.cdp("Page.getAppManifest")
        self.assertEqual(found["url"], self.server.url("manifest.webmanifest"))
        self.assertEqual(found["errors"], [])
        manifest = json.loads(found["data"])
        self.assertEqual(manifest["name"], "Vexilor")
        self.assertEqual(manifest["background_color"], "#000000")
        self.assertIn(manifest["display"], ("standalone", "fullscreen"))
        # Each icon is the package's own, at the size the manifest gives.
        sizes = {}
        for icon in manifest["icons"]:
            with Image.open(os.path.join(harness.SHIPPED_DIR, icon["src"])) as image:
                self.assertEqual(icon["sizes"], f"{image.width}x{image.height}")
                self.assertEqual(image.format, "PNG")
            # (Named by its contents in the page: vexilor-192.<hash>.png.)
            package_name = re.sub(r"\.[0-9a-f]{16}(\.png)$", r"\1", os.path.basename(icon["src"]))
            with open(os.path.join(harness.SHIPPED_DIR, icon["src"]), "rb") as served, open(
                os.path.join(harness.ASSETS, "icon", package_name), "rb"
            ) as package:
                self.assertEqual(served.read(), package.read(), icon["src"])
            sizes[icon["sizes"]] = icon["src"]
        self.assertEqual(set(sizes), {"192x192", "512x512"})
        errors = self.browser.wait_for(
            lambda: self.browser.cdp("Page.getInstallabilityErrors"), "no installability answer"
        )["installabilityErrors"]
        self.assertEqual(errors, [])


class Offline(unittest.TestCase):
    """Each test serves its own copy of the page that ships, from a folder it may change."""

    engines = harness.engines.ALL

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vexilor-page-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copytree(harness.SHIPPED_DIR, self.folder, dirs_exist_ok=True)
        self.server = StaticServer(self.folder)
        self.addCleanup(lambda: self.server.close())
        self.browser = harness.open_browser()
        self.addCleanup(self.browser.close)
        self.page = GamePage(self.browser, self.server)

    def first_visit(self, record):
        """Opens the page, with a record kept from before, and waits until its files are kept."""
        self.page.open()
        self.assertTrue(self.browser.js_async(KEEP_RECORD, record))
        self.browser.wait_for(
            lambda: self.browser.js("return Boolean(navigator.serviceWorker.controller)"),
            "no service worker took the page",
        )
        self.assertEqual(self.kept(), {self.cache_name(version_of(self.folder)): file_hashes(self.folder)})

    def cache_name(self, version):
        """The cache of a version of the page, named by the worker's scope (the page's folder)."""
        return f"vexilor {self.server.url()} {version}"

    def kept(self):
        return self.browser.js_async(KEPT)

    def kept_if_shown(self):
        """The kept files, once the page has looked for a new version of its worker where none
        is on its way (standing in for the browser's own look, which it may put off: Chromium
        at times did for a minute); None while the page is being replaced."""
        try:
            self.browser.js_async(
                "const done = arguments[arguments.length - 1];"
                "navigator.serviceWorker.getRegistration().then(async (r) => {"
                "  if (r && !r.installing && !r.waiting) await r.update().catch(() => {});"
                "}).then(() => done(), () => done());"
            )
            return self.kept()
        except (WebDriverException, BidiError):
            return None

    def taken_over(self, cache_name):
        """Whether the worker of the version kept in cache_name is the page's, active, none other
        installing or waiting (looked for again while none is)."""
        try:
            return self.browser.js_async(
                harness.TAKEN_OVER,
                cache_name,
            )
        except (WebDriverException, BidiError):
            return False

    def game_file(self):
        return self.browser.js("return Module.FS.readFile('highscore.json', {encoding: 'utf8'});")

    def plays(self):
        self.page.start_game()
        self.page.player.hold("d", 0.5)
        self.browser.wait_for(lambda: (self.page.ship_x() or 0) > SHIP_START_X, "the ship did not move")

    def test_after_one_visit_starts_and_plays_with_no_network(self):
        record = json.dumps({"high_score": 4321})
        self.first_visit(record)
        # No server, and no network either.
        self.server.close()
        if self.browser.name == "chromium":
            self.browser.cdp("Network.enable")
            self.browser.cdp(
                "Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1
            )
        self.page.reload()
        self.assertEqual(self.game_file(), record)
        self.plays()

    def test_a_rebuilt_page_replaces_the_kept_one_whole_on_the_next_visit_and_the_record_stays(self):
        record = json.dumps({"high_score": 4321})
        self.first_visit(record)
        old_version = version_of(self.folder)
        # Rebuilt: a changed page, and its service worker written anew, at the same address.
        with open(os.path.join(self.folder, "index.html")) as file:
            text = file.read()
        with open(os.path.join(self.folder, "index.html"), "w") as file:
            file.write(text.replace("<head>", '<head>\n<meta name="vexilor-build" content="rebuilt">'))
        list_files_for_worker(self.folder)
        new_version = version_of(self.folder)
        self.assertNotEqual(new_version, old_version)

        self.browser.go(self.server.url("index.html"))
        rebuilt = "return Boolean(document.querySelector('meta[name=vexilor-build]'))"
        self.browser.wait_for(lambda: self.browser.js(rebuilt), "the rebuilt page was never shown")
        self.page.wait_for_start_screen()
        self.assertEqual(self.game_file(), record)
        # Its worker takes over (the page stays as it is: it has every file it needs); the old
        # version's files go once no tab open when it took over is left: at the next visit.
        name = self.cache_name(new_version)
        self.browser.wait_for(lambda: self.taken_over(name), "the new version did not take over")
        self.assertEqual(self.kept()[name], file_hashes(self.folder))
        self.page.reload()
        self.assertTrue(self.browser.js(rebuilt))
        expected = {name: file_hashes(self.folder)}
        # (What is kept is read for the message only on failure.)
        try:
            self.browser.wait_for(lambda: self.kept_if_shown() == expected, "not kept as the new version alone")
        except AssertionError as failure:
            raise AssertionError(f"{failure}: kept {self.kept_if_shown()}, not {expected}") from None
        self.assertEqual(self.game_file(), record)
        self.plays()


if __name__ == "__main__":
    unittest.main()
