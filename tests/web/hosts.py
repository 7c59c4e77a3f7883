"""Test servers that behave like the hosts people put the page on, for the browser tests: a
host that redirects index.html to its folder, one that serves the page from a folder of a site
with other pages beside it, one that sends no cache headers or a long max-age, one on a slow
network (the delay made by the server), one that misses or rewrites a file, one whose connection
closes partway through a file or stops sending it, each sending the hosting notes' Content-Security-Policy
unless told otherwise.

Versions of the page are made the way a host gets them: a copy of the built page, changed and
listed again for its service worker (never a rebuild), put in place with fresh file times (as an
upload gives, so that a server's If-Modified-Since answers see the change)."""

import functools
import hashlib
import http.server
import os
import re
import shutil
import glob
import socket
import subprocess
import threading
import time

import harness

PAGE_SOURCES = os.path.join(harness.ROOT, "src", "web", "page")
WORKER = "service_worker.js"

# Cache-Control as hosts send it: "no-cache" (every answer checked again), none at all (the
# browser guesses a freshness from the file's time), or a year's max-age.
NO_CACHE = "no-cache"
NO_CACHE_HEADERS = None
LONG_MAX_AGE = "public, max-age=31536000"


# The caches the page's workers keep: {cache name: {path: SHA-256}}.
KEPT = """
const done = arguments[arguments.length - 1];
(async () => {
  const kept = {};
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    kept[name] = {};
    for (const request of await cache.keys()) {
      const body = await (await cache.match(request)).arrayBuffer();
      const hash = await crypto.subtle.digest("SHA-256", body);
      kept[name][new URL(request.url).pathname] = Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
    }
  }
  return kept;
})().then(done, (error) => done(String(error)));
"""


def file_hashes(folder, path="/"):
    """{path on the site: SHA-256} of every file of a page in folder, served at path, but its worker."""
    hashes = {}
    for here, _, names in os.walk(folder):
        for name in names:
            relative = os.path.relpath(os.path.join(here, name), folder)
            if relative != WORKER:
                with open(os.path.join(here, name), "rb") as file:
                    hashes[path + relative] = hashlib.sha256(file.read()).hexdigest()
    return hashes


class HostHandler(http.server.SimpleHTTPRequestHandler):
    """A static server with a host's habits, set by the class attributes HostServer gives it."""

    extensions_map = harness._QuietHandler.extensions_map
    redirects = {}  # path: the address a 301 points to
    missing = set()  # paths answered 404
    rewrites = {}  # path: function of the file's bytes giving the bytes sent
    delays = {}  # the end of a path: seconds waited before answering
    cuts = {}  # path: the share of the file sent, with its whole length announced, before the connection closes
    stalls = {}  # path: the share of the file sent before nothing more comes (until the server closes)
    closing = None  # a threading.Event set when the server closes
    bytes_per_second = None  # bodies sent no faster than this
    cache_control = NO_CACHE
    content_security_policy = harness.CONTENT_SECURITY_POLICY
    requests = None  # a list every path asked for is added to

    def log_message(self, *args):
        pass

    def _path(self):
        return self.path.split("?", 1)[0]

    def send_head(self):
        path = self._path()
        if self.requests is not None:
            self.requests.append(path)
        for ending, seconds in self.delays.items():
            if path.endswith(ending):
                time.sleep(seconds)
        if path in self.redirects:
            self.send_response(301)
            self.send_header("Location", self.redirects[path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if path in self.missing:
            self.send_error(404, "File not found")
            return None
        if path in self.cuts or path in self.stalls:
            with open(self.translate_path(path), "rb") as file:
                body = file.read()
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if path in self.cuts:
                self.wfile.write(body[: int(len(body) * self.cuts[path])])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
            else:
                self.wfile.write(body[: int(len(body) * self.stalls[path])])
                self.wfile.flush()
                self.closing.wait()
                self.close_connection = True
            return None
        if path in self.rewrites:
            with open(self.translate_path(path), "rb") as file:
                body = self.rewrites[path](file.read())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return _Bytes(body)
        return super().send_head()

    def end_headers(self):
        if self.cache_control:
            self.send_header("Cache-Control", self.cache_control)
        if self.content_security_policy:
            self.send_header("Content-Security-Policy", self.content_security_policy)
        super().end_headers()

    def copyfile(self, source, outputfile):
        if not self.bytes_per_second:
            return super().copyfile(source, outputfile)
        chunk = max(1, int(self.bytes_per_second / 20))
        while block := source.read(chunk):
            outputfile.write(block)
            outputfile.flush()
            time.sleep(len(block) / self.bytes_per_second)


class _Bytes:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def read(self, size=-1):
        end = len(self.data) if size < 0 else self.at + size
        block = self.data[self.at : end]
        self.at += len(block)
        return block

    def close(self):
        pass


class HostServer(harness.StaticServer):
    """Serves a site's folder on 127.0.0.1 as a host with the habits given would."""

    def __init__(
        self,
        root,
        redirects=None,
        missing=(),
        rewrites=None,
        delays=None,
        cuts=None,
        stalls=None,
        bytes_per_second=None,
        cache_control=NO_CACHE,
        content_security_policy=harness.CONTENT_SECURITY_POLICY,
    ):
        self.root = os.path.abspath(root)
        self.requests = []
        # The host's habits that a test may change while it serves.
        self.missing = set(missing)
        self.rewrites = dict(rewrites or {})
        self._closing = threading.Event()
        handler_class = type(
            "HostHandler",
            (HostHandler,),
            {
                "redirects": dict(redirects or {}),
                "missing": self.missing,
                "rewrites": self.rewrites,
                "delays": dict(delays or {}),
                "cuts": dict(cuts or {}),
                "stalls": dict(stalls or {}),
                "closing": self._closing,
                "bytes_per_second": bytes_per_second,
                "cache_control": cache_control,
                "content_security_policy": content_security_policy,
                "requests": self.requests,
            },
        )
        handler = functools.partial(handler_class, directory=self.root)
        self._server = harness._Server(("127.0.0.1", 0), handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._closing.set()
        super().close()


def version_of(folder):
    with open(os.path.join(folder, WORKER)) as file:
        return re.search(r'const VERSION = "([0-9a-f]+)";', file.read()).group(1)


def named(folder, plain):
    """The name in folder of a page's file named by its contents: "page.js" gives
    "page.<hash>.js", "icons/vexilor-192.png" "icons/vexilor-192.<hash>.png"."""
    stem, kind = os.path.splitext(plain)
    found = glob.glob(os.path.join(folder, f"{stem}.{'[0-9a-f]' * 16}{kind}"))
    assert len(found) == 1, f"{folder}: {plain} named {found}"
    return os.path.relpath(found[0], folder)


def module_files(folder):
    """{"js", "wasm", "data": the file name} of the page's module in folder."""
    return {
        kind: os.path.basename(found)
        for kind in ("js", "wasm", "data")
        for found in glob.glob(os.path.join(folder, f"vexilor.*.{kind}"))
    }


def name_by_contents(folder):
    """The build's step after the link: the module's files named again by their contents."""
    subprocess.run(
        ["cmake", f"-DPAGE={folder}", "-P", os.path.join(harness.ROOT, "cmake", "content_names.cmake")],
        check=True,
        stdout=subprocess.DEVNULL,
    )


def list_files_for_worker(folder, template=os.path.join(PAGE_SOURCES, WORKER)):
    """The build's last step: the service worker written for the files as they are now."""
    subprocess.run(
        [
            "cmake",
            f"-DPAGE={folder}",
            f"-DTEMPLATE={template}",
            "-P",
            os.path.join(PAGE_SOURCES, "offline_files.cmake"),
        ],
        check=True,
        stdout=subprocess.DEVNULL,
    )


def new_version(page, folder, mark, change=None):
    """A new version of the built page in folder, put in place as an upload would (fresh times),
    and the files of the version before that it has not taken out of folder (as rsync --delete
    does): index.html carries <meta name="vexilor-build" content=mark>; change(folder), when
    given, changes the copy further before its files are named by their contents and its worker is
    listed. Gives its version."""
    staging = folder.rstrip("/") + ".staging"
    shutil.rmtree(staging, ignore_errors=True)
    shutil.copytree(page, staging, copy_function=shutil.copy)
    index = os.path.join(staging, "index.html")
    with open(index) as file:
        text = file.read()
    with open(index, "w") as file:
        file.write(text.replace("<head>", f'<head>\n<meta name="vexilor-build" content="{mark}">', 1))
    if change:
        change(staging)
    name_by_contents(staging)
    list_files_for_worker(staging)
    os.makedirs(folder, exist_ok=True)
    # (The page's files only: its folder and its icons, not another page of the site below it.)
    old = {path for path in set(file_hashes(folder)) - set(file_hashes(staging)) if path.count("/") == 1 or path.startswith("/icons/")}
    _wait_past_the_second_of(folder)
    # The worker last, as a careful upload does: the files it lists are there before it.
    files = [os.path.relpath(os.path.join(here, name), staging) for here, _, names in os.walk(staging) for name in names]
    for relative in sorted(files, key=lambda f: f == WORKER):
        target = os.path.join(folder, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(os.path.join(staging, relative), target + ".part")
        os.replace(target + ".part", target)
    for path in old:
        os.remove(os.path.join(folder, path.lstrip("/")))
    shutil.rmtree(staging)
    return version_of(folder)


def _wait_past_the_second_of(folder):
    """Waits until the clock is in a later second than every file time in folder. A server's
    Last-Modified counts whole seconds: a file put in place within the second of the one a browser
    holds would be answered 304 Not Modified, and the browser would show the old one."""
    times = [os.stat(os.path.join(here, name)).st_mtime for here, _, names in os.walk(folder) for name in names]
    while times and time.time() < int(max(times)) + 1:
        time.sleep(0.05)


def build_mark(browser):
    """The vexilor-build mark of the page shown, or None."""
    return browser.js("const m = document.querySelector('meta[name=vexilor-build]'); return m && m.content;")
