"""What the browser tests share: a static server for dist/web/, Debian's Chromium driven headless
through chromedriver, and a player's input sent as DevTools protocol events. Firefox and WebKit
have the same interface in engines.py; a test class runs in the engines its `engines` names.

Everything here drives the page as a player would: pointer, key and touch events go through the
DevTools protocol's Input domain (the browser makes trusted DOM events of them, with a user
gesture, as from a real device), and the picture is read back as the browser shows it.
"""

import base64
import functools
import http.server
import io
import os
import shutil
import socketserver
import tempfile
import threading
import time
import unittest

import engines
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

WIDTH, HEIGHT = 727, 654
CHROMIUM = os.environ.get("VEXILOR_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("VEXILOR_CHROMEDRIVER", "/usr/bin/chromedriver")
# A busy two-core machine may take a while to compile the module and start the game.
PATIENCE = float(os.environ.get("VEXILOR_WEB_PATIENCE", "60"))


def hosts_content_security_policy():
    """The Content-Security-Policy the hosting notes (docs/hosting.md) ask hosts to send: their
    line of its own that begins "Content-Security-Policy:". Every test server sends it, so every
    browser test runs under it."""
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "docs", "hosting.md"), encoding="utf-8") as notes:
        for line in notes:
            if line.startswith("Content-Security-Policy:"):
                return line.partition(":")[2].strip()
    raise AssertionError("docs/hosting.md has no line beginning 'Content-Security-Policy:'")


CONTENT_SECURITY_POLICY = hosts_content_security_policy()

# For js_async with a version's cache name: whether that version's worker is the page's, active,
# with none other installing or waiting, and its files kept; while none is installing and the
# files are not there yet, the browser's look for a new worker is made again first.
TAKEN_OVER = (
    "const [name, done] = arguments;"
    "navigator.serviceWorker.getRegistration().then(async (r) => {"
    "  if (!r.installing && !(await caches.has(name))) await r.update().catch(() => {});"
    "  return !r.installing && !r.waiting && r.active && r.active.state === 'activated'"
    "    && (await caches.has(name));"
    "}).then(done, () => done(false));"
)


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".json": "application/json",
        ".webmanifest": "application/manifest+json",
    }

    def log_message(self, *args):
        pass

    extra_headers = {}

    def end_headers(self):
        for name, value in self.extra_headers.items():
            self.send_header(name, value)
        # Each test sees the files as they are now; what the browser keeps is the page's own
        # business (its storage, a service worker), not an HTTP cache's.
        self.send_header("Cache-Control", "no-cache")
        # The page runs under the policy the hosting notes give hosts.
        self.send_header("Content-Security-Policy", CONTENT_SECURITY_POLICY)
        super().end_headers()


class _Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class StaticServer:
    """Serves a folder on 127.0.0.1 at a free port, as any static web server would."""

    def __init__(self, root, headers=None, port=0):
        """headers: sent with every answer besides the usual ones; port: 0 for any free one."""
        self.root = os.path.abspath(root)
        handler_class = type("Handler", (_QuietHandler,), {"extra_headers": dict(headers or {})})
        handler = functools.partial(handler_class, directory=self.root)
        self._server = _Server(("127.0.0.1", port), handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self._server.shutdown()
        self._server.server_close()


def chromium_arguments(user_data_dir):
    return [
        # Headless as root, with no display: Chromium's sandbox needs user namespaces that a
        # container or CI runner as root may not give.
        "--headless=new",
        "--no-sandbox",
        # No graphics card: WebGL runs on SwiftShader, which Chromium keeps only when asked.
        "--enable-unsafe-swiftshader",
        "--use-angle=swiftshader",
        # A fresh profile that reaches for nothing but the test's own server.
        f"--user-data-dir={user_data_dir}",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-extensions",
        # A container's /dev/shm may be small.
        "--disable-dev-shm-usage",
        # Hidden or unfocused headless tabs must keep their frame callbacks and timers running.
        "--disable-background-timer-throttling",
        "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows",
        f"--window-size={WIDTH},{HEIGHT}",
    ]


def wait_for(condition, what, timeout=PATIENCE, interval=0.05):
    """Calls condition until it gives something true, and gives that; fails saying what did not
    come within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not within {timeout:.0f} s")
        time.sleep(interval)


def open_browser(**options):
    """A browser of the engine the tests run in (engines.py), with a fresh profile."""
    return engines.launch(**options)


class Browser(engines._Selenium):
    """Debian's Chromium, headless, with a fresh profile of its own (kept across reloads and
    tabs, gone when closed)."""

    def __init__(self, user_data_dir=None, prefs=None, page_load_strategy=None):
        """prefs: the profile's preferences to start with (Chromium's names); page_load_strategy:
        "none" for a driver that never waits for a page to load (one whose download stalls)."""
        self._own_profile = user_data_dir is None
        self.user_data_dir = user_data_dir or tempfile.mkdtemp(prefix="vexilor-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in chromium_arguments(self.user_data_dir):
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        if prefs:
            options.add_experimental_option("prefs", prefs)
        if page_load_strategy:
            options.page_load_strategy = page_load_strategy
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(PATIENCE)
        self.console = []

    def close(self):
        try:
            self.driver.quit()
        finally:
            if self._own_profile:
                shutil.rmtree(self.user_data_dir, ignore_errors=True)

    # The DevTools protocol, on the tab in focus.
    def cdp(self, method, **params):
        return self.driver.execute_cdp_cmd(method, params)

    # What every engine's browser does (engines.py), here through chromedriver and DevTools.
    name = "chromium"

    def clear_origin(self, origin):
        self.cdp("Storage.clearDataForOrigin", origin=origin, storageTypes="all")

    def show(self, viewport):
        self.cdp("Emulation.setDeviceMetricsOverride", **viewport)
        self.cdp("Emulation.setTouchEmulationEnabled", enabled=viewport["mobile"], maxTouchPoints=5)

    def add_init_script(self, source):
        self.cdp("Page.addScriptToEvaluateOnNewDocument", source=source)
        return True

    def screenshot(self, box, scale=1):
        left, top, width, height = box
        shot = self.cdp(
            "Page.captureScreenshot",
            format="png",
            clip={"x": left, "y": top, "width": width, "height": height, "scale": scale},
        )
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")

    def pointer_move(self, x, y):
        self.cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)

    def click(self, x, y):
        self.cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.cdp(
                "Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", buttons=1 if kind == "mousePressed" else 0, clickCount=1
            )

    def key(self, name, down, repeat=False):
        key, code, keycode, text = KEYS[name]
        params = {
            "type": ("keyDown" if text else "rawKeyDown") if down else "keyUp",
            "key": key,
            "code": code,
            "windowsVirtualKeyCode": keycode,
            "nativeVirtualKeyCode": keycode,
        }
        if down and text:
            params["text"] = text
            params["unmodifiedText"] = text
        if repeat:
            params["autoRepeat"] = True
        self.cdp("Input.dispatchKeyEvent", **params)

    # The console: every entry since the tab opened, kept across reads.
    def read_console(self):
        self.console.extend(self.driver.get_log("browser"))
        return self.console

    # Tabs.
    def new_tab(self, url):
        self.driver.switch_to.new_window("tab")
        self.driver.get(url)
        return self.driver.current_window_handle


# The console entries that come from the page's own code: what it writes with console.log,
# console.warn or console.error (an emscripten module's standard output and error go there), and
# errors its scripts throw. Chromium's own notes (a deprecated interface, an intervention) come
# with their own source and are not the page's.
PAGE_SOURCES = {"console-api", "javascript"}


def page_entries(entries, levels=("WARNING", "SEVERE")):
    return [e for e in entries if e.get("source") in PAGE_SOURCES and e.get("level") in levels]


# Keys as a keyboard sends them: the DOM key, its code and the Windows key code Chromium
# expects with them.
KEYS = {
    "a": ("a", "KeyA", 65, "a"),
    "d": ("d", "KeyD", 68, "d"),
    "space": (" ", "Space", 32, " "),
    "left": ("ArrowLeft", "ArrowLeft", 37, ""),
    "right": ("ArrowRight", "ArrowRight", 39, ""),
    "w": ("w", "KeyW", 87, "w"),
}


class Player:
    """A player at the page: the picture is the canvas as shown, pointer and keys as events."""

    def __init__(self, browser, canvas_selector="canvas"):
        self.browser = browser
        self.canvas_selector = canvas_selector

    def canvas_box(self):
        """The canvas's place on the page in CSS pixels: x, y, width, height."""
        return self.browser.js(
            "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];",
            self.canvas_selector,
        )

    def page_point(self, x, y):
        """Where the game's pixel (x, y) is on the page."""
        left, top, width, height = self.canvas_box()
        return left + (x + 0.5) * width / WIDTH, top + (y + 0.5) * height / HEIGHT

    def picture(self):
        """The game's 727 x 654 picture as the page shows it (RGB), read back from the
        compositor's output, whichever kind of context the canvas has."""
        box = self.canvas_box()
        if self.browser.name == "chromium":
            image = self.browser.screenshot(box, scale=WIDTH / box[2])
        else:
            image = self.browser.screenshot(box)
        if image.size != (WIDTH, HEIGHT):
            image = image.resize((WIDTH, HEIGHT), Image.NEAREST)
        return image

    def move(self, x, y):
        self.browser.pointer_move(*self.page_point(x, y))

    def click(self, x, y):
        self.browser.click(*self.page_point(x, y))

    def key(self, name, down, repeat=False):
        self.browser.key(name, down, repeat)

    def hold(self, name, seconds, repeat_every=0.033):
        """Holds a key for the time given, with the repeats a keyboard sends while a key is
        held (after its usual half-second delay); gives the monotonic times of the press and
        the release."""
        self.key(name, True)
        pressed = time.monotonic()
        next_repeat = pressed + 0.5
        while (now := time.monotonic()) < pressed + seconds:
            if now >= next_repeat:
                self.key(name, True, repeat=True)
                next_repeat += repeat_every
            time.sleep(min(0.01, max(0.0, pressed + seconds - now)))
        self.key(name, False)
        return pressed, time.monotonic()

    def touch(self, kind, points):
        """A touch event: kind is touchStart, touchMove, touchEnd or touchCancel; points the
        game's (x, y) of each finger still down, with an id each."""
        touch_points = []
        for ident, (x, y) in points:
            px, py = self.page_point(x, y)
            touch_points.append({"x": px, "y": py, "id": ident})
        self.browser.cdp("Input.dispatchTouchEvent", type=kind, touchPoints=touch_points)


# --- The game's page -------------------------------------------------------------------------

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")
# The page that ships, and the same page with the tests' scripting seam (tools/web.sh).
SHIPPED_DIR = os.environ.get("VEXILOR_WEB_DIR", os.path.join(ROOT, "dist", "web"))
TEST_DIR = os.environ.get("VEXILOR_WEB_TEST_DIR", os.path.join(ROOT, "dist", "web-test"))
# The desktop build, for the desktop game's own pictures (tests/web/reference_frame.cpp).
BUILD_DIR = os.environ.get("VEXILOR_BUILD_DIR", os.path.join(ROOT, "build"))

# Where things are in the game's picture.
START_BUTTON = (280, 400, 166, 56)
START_CLICK = (363, 428)
SHIP_Y = 580
SHIP_START_X = 370
KEY_SYMBOLS = {"a": 97, "d": 100, "space": 32}


def sprite(name):
    """A picture of the game as drawn over black: RGB."""
    image = Image.open(os.path.join(ASSETS, name)).convert("RGBA")
    black = Image.new("RGBA", image.size, (0, 0, 0, 255))
    return Image.alpha_composite(black, image).convert("RGB")


def find_sprite(picture, image, y):
    """Every x at which image stands in the picture with its top at y, pixel for pixel."""
    width, height = image.size
    wanted = image.tobytes()
    band = picture.crop((0, y, picture.width, y + height))
    row_bytes = band.tobytes()
    stride = picture.width * 3
    first_row = wanted[: width * 3]
    found = []
    start = 0
    while True:
        at = row_bytes.find(first_row, start, stride)
        if at < 0:
            break
        start = at + 1
        if at % 3:
            continue
        x = at // 3
        if x + width <= picture.width and band.crop((x, 0, x + width, height)).tobytes() == wanted:
            found.append(x)
    return found


def parse_state(line):
    """The game's state line (describe_state) as a dict of its words; the enemies as a list of
    (x, y) and the shot as its fields."""
    words = line.split()
    state = {}
    i = 0
    while i < len(words):
        key, _, value = words[i].partition("=")
        i += 1
        if key == "enemies":
            count = int(value)
            state["enemies"] = [tuple(int(v) for v in words[i + k].split(",")[:2]) for k in range(count)]
            i += count
        elif key == "enemy_bullets":
            count = int(value)
            state["enemy_bullets"] = [words[i + k] for k in range(count)]
            i += count
        else:
            state[key] = value
    return state


# Sound that reaches the output: every node connected to an audio destination is also fed to an
# analyser of the test's own, read every 20 ms (each read spans 2048 samples, over 40 ms at any
# rate a sound card uses, so no stretch is missed) for the loudest sample.
AUDIO_TAP = r"""
(() => {
  const taps = [];
  const loudness = [];
  window.vexilorTestLoudness = loudness;
  window.vexilorTestContexts = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    const result = connect.call(this, target, ...rest);
    if (target instanceof AudioDestinationNode) {
      const analyser = this.context.createAnalyser();
      analyser.fftSize = 2048;
      connect.call(this, analyser);
      taps.push(analyser);
      window.vexilorTestContexts.push(this.context);
    }
    return result;
  };
  // Every time the page asks an audio context to start, on the page's clock.
  window.vexilorTestResumes = [];
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () {
    window.vexilorTestResumes.push(performance.now());
    return resume.call(this);
  };
  const samples = new Float32Array(2048);
  setInterval(() => {
    let peak = 0;
    for (const analyser of taps) {
      analyser.getFloatTimeDomainData(samples);
      for (const v of samples) peak = Math.max(peak, Math.abs(v));
    }
    loudness.push([performance.now(), peak]);
  }, 20);
})();
"""


LATE_AUDIO_TAP = r"""
(() => {
  const sdl = window.Module && Module.SDL2;
  const node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
  if (node) node.connect(node.context.destination);
})();
"""


# Screens the page is shown on, as Emulation.setDeviceMetricsOverride takes them; a mobile one
# also has a touch screen (and no mouse).
DESKTOP = {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False}
PHONE_UPRIGHT = {"width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True}
PHONE_ON_ITS_SIDE = {
    "width": 844,
    "height": 390,
    "deviceScaleFactor": 3,
    "mobile": True,
    "screenOrientation": {"type": "landscapePrimary", "angle": 90},
}


class GamePage:
    """The game's page open in a tab of a browser, by default shown at exactly 727 x 654 CSS
    pixels so that the letterbox draws the picture at its own size."""

    def __init__(self, browser, server, path="index.html", audio_tap=False, viewport=None):
        """viewport: the Emulation.setDeviceMetricsOverride parameters to show the page with
        (a phone's, say: a mobile one has a touch screen too); by default a desktop window of
        exactly 727 x 654."""
        self.viewport = viewport or DESKTOP
        self.browser = browser
        self.server = server
        self.player = Player(browser, "#canvas")
        self.path = path
        self.audio_tap = audio_tap

    def open(self, wait=True, fresh=True):
        """Opens the page; fresh: with nothing kept for its origin from before (no record)."""
        if fresh:
            # Away from any page of the origin first: a page still open there would hand its
            # record back to the storage just cleared, as it keeps doing until storage holds it.
            self.browser.go("about:blank")
            self.browser.clear_origin(self.server.url().rstrip("/"))
        self.browser.show(self.viewport)
        late_tap = self.audio_tap and not self.browser.add_init_script(AUDIO_TAP)
        self.browser.go(self.server.url(self.path))
        if wait:
            self.wait_for_start_screen()
        if late_tap:
            # A driver that runs no script before the page's (WebKit's) taps the sound the game
            # has already connected: SDL's one node, from its audio context. Once the start
            # screen shows: a tap put in the moment the driver says the page has loaded was once
            # gone by the time the test looked, the page's window not the one it was put in.
            self.browser.js(AUDIO_TAP + LATE_AUDIO_TAP)
        return self

    def reload(self):
        self.browser.reload()
        self.wait_for_start_screen()

    def has_seam(self):
        return self.browser.js("return typeof window.vexilorSeam !== 'undefined'")

    def shows_start_screen(self):
        x, y, width, height = START_BUTTON
        return find_sprite(self.player.picture(), sprite("ButtonOff.png"), y) == [x] or find_sprite(
            self.player.picture(), sprite("ButtonOn.png"), y
        ) == [x]

    def wait_for_start_screen(self):
        self.browser.wait_for(
            lambda: self.browser.js("return document.readyState === 'complete'"), "the page did not load"
        )
        if self.has_seam():
            self.browser.wait_for(lambda: self.seam("ready") and self.seam("passes") > 0, "the game did not start")
        self.browser.wait_for(self.shows_start_screen, "the start screen did not show")

    # The test build's seam (docs/testing.md, "Browser").
    def seam(self, name, *args):
        outcome = self.browser.js(
            f"try {{ return [true, window.vexilorSeam.{name}(...arguments)]; }}"
            " catch (error) { return [false, typeof error === 'number' ? 'a C++ exception (' + error + ')'"
            " : String(error)]; }",
            *args,
        )
        if not outcome[0]:
            raise AssertionError(f"vexilorSeam.{name} threw {outcome[1]}")
        return outcome[1]

    def state(self):
        return parse_state(self.seam("state"))

    # The page's own notes, taken in the page as things happen, so that the time selenium's
    # calls take on a busy machine does not count: every key event the page gets, with the
    # passes run so far; and, at every frame, the time (ms since the epoch, the same clock in
    # every tab), the passes run so far, the page's frame calls so far and the game's state.
    NOTES = """
        if (!window.vexilorTestKeys) {
          window.vexilorTestKeys = [];
          for (const kind of ["keydown", "keyup"]) {
            window.addEventListener(kind, (e) => {
              window.vexilorTestKeys.push([kind, e.key, e.repeat, vexilorSeam.passes()]);
            }, true);
          }
          window.vexilorTestFrames = [];
          const states = arguments[0];
          (function note() {
            window.vexilorTestFrames.push(
                [performance.timeOrigin + performance.now(), vexilorSeam.passes(), vexilorSeam.calls(),
                 states ? vexilorSeam.state() : null]);
            if (window.vexilorTestFrames.length < 20000) requestAnimationFrame(note);
          })();
        }
    """

    def take_notes(self, states=True):
        self.browser.js(self.NOTES, states)

    def key_notes(self):
        return self.browser.js("return window.vexilorTestKeys;")

    def frame_notes(self, last=None, states=True):
        """[(time, passes, calls, state)] of every frame since take_notes (of the last ones
        only, when given); without states, the state is None."""
        frames = self.browser.js(
            "const f = window.vexilorTestFrames; const n = arguments[0] || f.length;"
            "return f.slice(f.length - n).map(x => arguments[1] ? x : [x[0], x[1], x[2], null]);",
            last,
            states,
        )
        return [(t, p, c, parse_state(s) if s else None) for t, p, c, s in frames]

    def picture(self):
        return self.player.picture()

    def held_still(self):
        """The picture and the game's state of one moment: the page's passes held while both are
        read (the test build only)."""
        self.seam("hold", True)
        try:
            self._after_next_frame()
            return self.picture(), self.state()
        finally:
            self.seam("hold", False)

    def _after_next_frame(self):
        """Waits until a pass already begun has been shown: the next frame has come."""
        self.browser.js_async(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));"
        )

    def pass_drawn(self):
        """The picture of one pass and the game's state that it drew. A pass draws the field as
        the state stands, then moves things; so, with the page's passes held, the state read just
        before one pass run by hand is what that pass's picture shows (the test build only)."""
        self.seam("hold", True)
        try:
            drawn = self.state()
            self.seam("step", 1)
            self._after_next_frame()
            return self.picture(), drawn
        finally:
            self.seam("hold", False)

    def ship_x(self):
        """The ship's x as the picture shows it, or None when it is not seen whole."""
        found = find_sprite(self.picture(), sprite("pewpew.png"), SHIP_Y)
        return found[0] if len(found) == 1 else None

    def start_game(self):
        """Clicks START as a player would, and waits for the ship of a new game."""
        self.player.move(*START_CLICK)
        self.player.click(*START_CLICK)
        self.browser.wait_for(lambda: self.ship_x() == SHIP_START_X, "no game began after a click on START")
        # The pointer leaves the field, as a player's hand goes to the keys.
        self.player.move(700, 640)


class PageTest(unittest.TestCase):
    """A browser on one of the pages (the test build unless a class says otherwise), the page
    opened afresh, with nothing kept from before, for every test."""

    folder = TEST_DIR
    audio_tap = False
    # The engines the class's tests run in (engines.py): Chromium's alone unless it says.
    engines = ("chromium",)

    @classmethod
    def setUpClass(cls):
        cls.server = StaticServer(cls.folder)
        cls.browser = open_browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.close()

    def setUp(self):
        self.page = GamePage(self.browser, self.server, audio_tap=self.audio_tap).open()
