"""The browsers the page is tested in, behind one small interface that the tests use.

    chromium  Debian's Chromium through chromedriver, with the DevTools protocol (harness.Browser)
    firefox   Debian's firefox-esr, headless, through WebDriver BiDi over a websocket (no driver
              program: Firefox speaks the protocol itself)
    webkit    WebKitGTK's MiniBrowser through Debian's WebKitWebDriver, under Xvfb

Every browser gives: js and js_async (a function body with `arguments`, as WebDriver runs it),
go, reload, title, handle, new_window, switch_to, set_script_timeout, read_console (entries as
{"level", "source", "message"}, chromedriver's names), clear_origin (what follows starts with
nothing kept from before), show (a viewport), add_init_script (a script run before the page's
own; False where the driver cannot), screenshot (a box of the viewport as an RGB picture),
pointer_move, click, key, wait_for and close; and says what it cannot do alike
(sends_repeats, plays_sound_without_a_card).
What only one engine can do (touch, a device's metrics, the DevTools protocol) stays in the
Chromium-only tests, through harness.Browser.cdp.

Which engine the tests run in comes from VEXILOR_ENGINE (run.py --engine); a test class runs in
the engines named in its `engines` attribute, Chromium alone when it names none.
"""

import asyncio
import base64
import io
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

from PIL import Image

ENGINES = ("chromium", "firefox", "webkit")
ALL = ENGINES
FIREFOX = os.environ.get("VEXILOR_FIREFOX", "/usr/bin/firefox-esr")
WEBKIT_DRIVER = os.environ.get("VEXILOR_WEBKIT_DRIVER", "/usr/bin/WebKitWebDriver")
MINIBROWSER = os.environ.get(
    "VEXILOR_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
)


def current():
    engine = os.environ.get("VEXILOR_ENGINE", "chromium")
    if engine not in ENGINES:
        raise ValueError(f"VEXILOR_ENGINE={engine}: not one of {', '.join(ENGINES)}")
    return engine


def launch(engine=None, **options):
    """A new browser of the engine (the current one by default), with a fresh profile."""
    engine = engine or current()
    if engine == "chromium":
        import harness

        return harness.Browser(**options)
    if options:
        raise ValueError(f"{engine} takes no options ({', '.join(options)} are Chromium's)")
    return {"firefox": Firefox, "webkit": WebKit}[engine]()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# What the page writes to the console and the errors it throws, kept in the page, for a driver
# that reads no console: seen from the moment it is run.
CONSOLE_TAP = """
if (!window.vexilorTestConsole) {
  const entries = window.vexilorTestConsole = [];
  const levels = {log: "INFO", info: "INFO", debug: "INFO", warn: "WARNING", error: "SEVERE"};
  for (const [method, level] of Object.entries(levels)) {
    const original = console[method].bind(console);
    console[method] = (...args) => {
      entries.push({level, source: "console-api", message: args.map(String).join(" ")});
      return original(...args);
    };
  }
  window.addEventListener("error", (e) => entries.push({level: "SEVERE", source: "javascript", message: String(e.message)}));
  window.addEventListener("unhandledrejection", (e) => entries.push({level: "SEVERE", source: "javascript", message: String(e.reason)}));
}
"""

# Keys as WebDriver's actions name them.
KEY_VALUES = {"a": "a", "d": "d", "space": " ", "w": "w", "left": "\ue012", "right": "\ue014"}


class _Common:
    """What every engine's browser does alike."""

    name = ""
    # Whether a key pressed again while held comes to the page as the keyboard's repeat.
    sends_repeats = True
    # Whether an audio context runs with no sound card.
    plays_sound_without_a_card = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def wait_for(self, condition, what, timeout=None, interval=0.05):
        import harness

        return harness.wait_for(condition, what, harness.PATIENCE if timeout is None else timeout, interval)


class _Selenium(_Common):
    """What a browser driven through Selenium's WebDriver does alike (Chromium's chromedriver,
    WebKitWebDriver), in self.driver."""

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def set_script_timeout(self, seconds):
        self.driver.set_script_timeout(seconds)

    def go(self, url):
        self.driver.get(url)

    def reload(self):
        self.driver.refresh()

    def title(self):
        return self.driver.title

    def handle(self):
        return self.driver.current_window_handle

    def new_window(self, kind="tab"):
        self.driver.switch_to.new_window(kind)
        return self.driver.current_window_handle

    def switch_to(self, handle):
        self.driver.switch_to.window(handle)


def _stop(process, log):
    """Waits a while for a browser's or driver's process to end, then kills it; closes its log."""
    try:
        process.wait(15)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    log.close()


# --- Firefox: WebDriver BiDi -----------------------------------------------------------------


def _local_value(value):
    """A Python value as BiDi's LocalValue."""
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [_local_value(v) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[str(k), _local_value(v)] for k, v in value.items()]}
    raise TypeError(f"cannot send {value!r} to the page")


_NUMBERS = {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"), "-Infinity": float("-inf")}


def _python_value(remote):
    """BiDi's RemoteValue as a Python value, as WebDriver's classic scripts give them."""
    kind = remote.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return remote["value"]
    if kind == "number":
        value = remote["value"]
        return _NUMBERS.get(value, value) if isinstance(value, str) else value
    if kind == "bigint":
        return int(remote["value"])
    if kind in ("array", "set"):
        return [_python_value(v) for v in remote.get("value", [])]
    if kind == "object":
        return {k if isinstance(k, str) else str(_python_value(k)): _python_value(v) for k, v in remote.get("value", [])}
    return None


class BidiError(Exception):
    pass


class _Bidi:
    """One WebDriver BiDi session over a websocket: commands answered in order of their ids,
    events kept until read. The socket's own loop runs in a thread of its own."""

    def __init__(self, url):
        import websockets  # Debian's python3-websockets

        self._websockets = websockets
        self._loop = asyncio.new_event_loop()
        self._thread = threading.Thread(target=self._loop.run_forever, daemon=True)
        self._thread.start()
        self._next_id = 0
        self._waiting = {}
        self.events = []
        self._lock = threading.Lock()
        async def connect():
            return await websockets.connect(url, max_size=None, ping_interval=None)

        self._socket = self._run(connect(), 30)
        self._reader = asyncio.run_coroutine_threadsafe(self._read(), self._loop)

    def _run(self, coroutine, timeout):
        return asyncio.run_coroutine_threadsafe(coroutine, self._loop).result(timeout)

    async def _read(self):
        try:
            async for text in self._socket:
                message = json.loads(text)
                if "id" in message and message["id"] in self._waiting:
                    self._waiting.pop(message["id"]).set_result(message)
                elif message.get("type") == "event":
                    with self._lock:
                        self.events.append(message)
        finally:
            for future in self._waiting.values():
                future.set_exception(BidiError("the browser closed the connection"))

    def command(self, method, timeout=120, **params):
        async def send():
            self._next_id += 1
            future = self._loop.create_future()
            self._waiting[self._next_id] = future
            await self._socket.send(json.dumps({"id": self._next_id, "method": method, "params": params}))
            return await future

        answer = self._run(send(), timeout)
        if answer.get("type") == "error":
            raise BidiError(f"{method}: {answer.get('error')}: {answer.get('message')}")
        return answer["result"]

    def take_events(self):
        with self._lock:
            events, self.events = self.events, []
        return events

    def close(self):
        try:
            self._run(self._socket.close(), 10)
        except Exception:
            pass
        self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(10)


class Firefox(_Common):
    """Debian's firefox-esr, headless, with a fresh profile, spoken to in WebDriver BiDi. With
    no sound card (CI has none) its audio contexts never run: Firefox starts one only once a
    sound device takes its output, where Chromium and WebKit run theirs on a silent one."""

    name = "firefox"
    plays_sound_without_a_card = False
    LEVELS = {"debug": "INFO", "info": "INFO", "warn": "WARNING", "error": "SEVERE"}

    def __init__(self):
        import harness

        self.profile = tempfile.mkdtemp(prefix="vexilor-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in {
                # BiDi alone, from the command line's port.
                "remote.active-protocols": 1,
                # A fresh profile that reaches for nothing but the test's own server.
                "browser.shell.checkDefaultBrowser": False,
                "browser.startup.homepage_override.mstone": "ignore",
                "datareporting.policy.dataSubmissionEnabled": False,
                "toolkit.telemetry.reportingpolicy.firstRun": False,
                "app.update.disabledForTesting": True,
                "browser.safebrowsing.update.enabled": False,
                "network.captive-portal-service.enabled": False,
                "network.connectivity-service.enabled": False,
                "extensions.update.enabled": False,
                # Hidden or unfocused windows keep their frame callbacks and timers running.
                "dom.min_background_timeout_value": 4,
                "layout.throttled_frame_rate": 60,
            }.items():
                prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        port = free_port()
        self._log = open(os.path.join(self.profile, "firefox.log"), "w+")
        self.process = subprocess.Popen(
            [FIREFOX, "--headless", "--no-remote", "--profile", self.profile, f"--remote-debugging-port={port}", "about:blank"],
            stdout=self._log,
            stderr=subprocess.STDOUT,
            env={**os.environ, "MOZ_CRASHREPORTER_DISABLE": "1"},
        )
        try:
            harness.wait_for(lambda: self._listening(port), "Firefox did not open its BiDi port")
            self.bidi = _Bidi(f"ws://127.0.0.1:{port}/session")
            self.bidi.command("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": False}})
            self.bidi.command("session.subscribe", events=["log.entryAdded"])
            self.context = self.bidi.command("browsingContext.getTree")["contexts"][0]["context"]
            self.user_context = "default"
        except Exception:
            self.close()
            raise
        self.script_timeout = harness.PATIENCE
        self.console = []
        self._preload = []

    @staticmethod
    def _listening(port):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            return False

    def close(self):
        try:
            if getattr(self, "bidi", None):
                try:
                    self.bidi.command("browser.close", timeout=10)
                except Exception:
                    pass
                self.bidi.close()
        finally:
            _stop(self.process, self._log)
            shutil.rmtree(self.profile, ignore_errors=True)

    # Scripts.
    def _call(self, declaration, args, await_promise, timeout):
        result = self.bidi.command(
            "script.callFunction",
            timeout=timeout,
            functionDeclaration=declaration,
            arguments=[_local_value(a) for a in args],
            target={"context": self.context},
            awaitPromise=await_promise,
            resultOwnership="none",
        )
        if result["type"] == "exception":
            details = result["exceptionDetails"]
            raise BidiError(f"the script threw: {details.get('text')}")
        return _python_value(result["result"])

    def js(self, script, *args):
        return self._call(f"function () {{ {script}\n}}", args, False, 120)

    def js_async(self, script, *args):
        wrapped = (
            "function () { const args = Array.from(arguments); return new Promise((resolve) => {"
            f" args.push(resolve); (function () {{ {script}\n}}).apply(this, args); }}); }}"
        )
        return self._call(wrapped, args, True, self.script_timeout + 10)

    def set_script_timeout(self, seconds):
        self.script_timeout = seconds

    def clear_origin(self, origin):
        """Goes on in a new tab of a user context of its own: Firefox's containers keep their
        storage apart, so the tab starts with nothing kept, for this origin or any other."""
        old_tab, old_context = self.context, self.user_context
        self.user_context = self.bidi.command("browser.createUserContext")["userContext"]
        self.context = self.bidi.command("browsingContext.create", type="tab", userContext=self.user_context)["context"]
        self.bidi.command("browsingContext.close", context=old_tab)
        if old_context != "default":
            self.bidi.command("browser.removeUserContext", userContext=old_context)

    # Pages and tabs.
    def go(self, url):
        self.bidi.command("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def reload(self):
        self.bidi.command("browsingContext.reload", context=self.context, wait="complete")

    def title(self):
        return self.js("return document.title;")

    def handle(self):
        return self.context

    def new_window(self, kind="tab"):
        self.context = self.bidi.command("browsingContext.create", type=kind, userContext=self.user_context)["context"]
        return self.context

    def switch_to(self, handle):
        self.context = handle
        self.bidi.command("browsingContext.activate", context=handle)

    def show(self, viewport):
        if viewport.get("mobile"):
            raise NotImplementedError("Firefox's BiDi has no touch screen to show a page on")
        self.bidi.command(
            "browsingContext.setViewport",
            context=self.context,
            viewport={"width": viewport["width"], "height": viewport["height"]},
            devicePixelRatio=viewport.get("deviceScaleFactor", 1),
        )

    def add_init_script(self, source):
        if source not in self._preload:
            self._preload.append(source)
            self.bidi.command("script.addPreloadScript", functionDeclaration=f"() => {{ {source}\n}}")
        return True

    def read_console(self):
        for event in self.bidi.take_events():
            if event["method"] != "log.entryAdded":
                continue
            entry = event["params"]
            self.console.append(
                {
                    "level": self.LEVELS.get(entry.get("level"), "INFO"),
                    "source": "console-api" if entry.get("type") == "console" else entry.get("type"),
                    "message": entry.get("text") or "",
                }
            )
        return self.console

    # The picture and the player's hands.
    def screenshot(self, box):
        left, top, width, height = box
        shot = self.bidi.command(
            "browsingContext.captureScreenshot",
            context=self.context,
            origin="viewport",
            clip={"type": "box", "x": left, "y": top, "width": width, "height": height},
        )
        return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")

    def _actions(self, source):
        self.bidi.command("input.performActions", context=self.context, actions=[source])

    def pointer_move(self, x, y):
        self._actions(
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"}]}
        )

    def click(self, x, y):
        self._actions(
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": round(x), "y": round(y), "origin": "viewport"},
                         {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}
        )

    def key(self, name, down, repeat=False):
        """A key down or up. A second down of a held key is the keyboard's repeat, as WebDriver
        sends it (repeat true), so `repeat` needs nothing of its own."""
        self._actions({"type": "key", "id": "keyboard", "actions": [{"type": "keyDown" if down else "keyUp", "value": KEY_VALUES[name]}]})


# --- WebKit: WebKitWebDriver and MiniBrowser -------------------------------------------------


class WebKit(_Selenium):
    """WebKitGTK's MiniBrowser driven by WebKitWebDriver, on the X display in DISPLAY (run.py
    starts an Xvfb for it). WebKitWebDriver reads no console and runs no script before the
    page's own: the console is tapped by a script run once the page has loaded."""

    name = "webkit"
    # WebKitWebDriver drops a second press of a held key: no repeats.
    sends_repeats = False

    def __init__(self):
        import harness

        self.port = port = free_port()
        self._log = tempfile.TemporaryFile(mode="w+")
        # The driver is started here, not by Selenium, so that its output (and MiniBrowser's:
        # ALSA and D-Bus warnings on a machine with no sound card or session bus) goes aside.
        self.process = subprocess.Popen(
            [WEBKIT_DRIVER, f"--port={port}"], stdout=self._log, stderr=subprocess.STDOUT
        )
        try:
            harness.wait_for(lambda: Firefox._listening(port), "WebKitWebDriver did not open its port")
            self.driver = None
            self._start_session()
        except Exception:
            self.process.kill()
            self.process.wait()
            raise

    def _start_session(self):
        """A new MiniBrowser: an automation session's storage is its own, and goes with it."""
        import harness
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options

        if self.driver:
            self.driver.quit()
        options = Options()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        self.driver = webdriver.Remote(command_executor=f"http://127.0.0.1:{self.port}", options=options)
        self.driver.set_script_timeout(harness.PATIENCE)

    def clear_origin(self, origin):
        self._start_session()

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.process.terminate()
            _stop(self.process, self._log)

    def go(self, url):
        super().go(url)
        self._tap_console()

    def reload(self):
        super().reload()
        self._tap_console()

    def _tap_console(self):
        self.js(CONSOLE_TAP)

    def show(self, viewport):
        """Sizes the window so that its page is the viewport's size (MiniBrowser's own bars
        take the rest)."""
        if viewport.get("mobile") or viewport.get("deviceScaleFactor", 1) != 1:
            raise NotImplementedError("WebKitWebDriver cannot show a page as a phone's screen")
        width, height = viewport["width"], viewport["height"]
        # The window takes its new size a moment later (GTK's own time): asked again until the
        # page has it.
        size = lambda: self.js("return [innerWidth, innerHeight];")  # noqa: E731
        deadline = time.monotonic() + 20
        while (inner := size()) != [width, height]:
            if time.monotonic() > deadline:
                raise AssertionError(f"webkit: the page is {inner[0]} x {inner[1]}, not {width} x {height}")
            rect = self.driver.get_window_rect()
            self.driver.set_window_rect(
                width=rect["width"] + width - inner[0], height=rect["height"] + height - inner[1]
            )
            settled = time.monotonic() + 2
            while size() == inner and time.monotonic() < settled:
                time.sleep(0.05)

    def add_init_script(self, source):
        return False

    def read_console(self):
        try:
            entries = self.js("return (window.vexilorTestConsole || []).slice();")
        except Exception:
            entries = []
        return entries

    def screenshot(self, box):
        """The page's picture in box. WebKitWebDriver at times answers a screenshot with an error
        and no message (seen while the page was being painted on a busy machine): asked again,
        up to three times."""
        from selenium.common.exceptions import WebDriverException

        left, top, width, height = box
        for attempt in range(3):
            try:
                png = self.driver.get_screenshot_as_png()
                break
            except WebDriverException:
                if attempt == 2:
                    raise
                time.sleep(0.2)
        image = Image.open(io.BytesIO(png)).convert("RGB")
        return image.crop((round(left), round(top), round(left + width), round(top + height)))

    def _pointer(self, x, y, press):
        """Moves the pointer to (x, y), and clicks there when press. WebKitWebDriver at times
        answers a pointer action with an error and no message, as it does a screenshot (seen once,
        on the click on START after an offline reload): the pointer is released and the action
        sent again, up to three times. A click sent twice is harmless where the tests click: on
        START or RESTART, or on a game in play, which clicks do not touch."""
        from selenium.common.exceptions import WebDriverException
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        from selenium.webdriver.remote.command import Command

        for attempt in range(3):
            builder = ActionBuilder(self.driver, duration=0)
            builder.pointer_action.move_to_location(round(x), round(y))
            if press:
                builder.pointer_action.pointer_down()
                builder.pointer_action.pointer_up()
            try:
                builder.perform()
                return
            except WebDriverException as error:
                if attempt == 2 or error.msg:
                    raise
                self.driver.execute(Command.W3C_CLEAR_ACTIONS)
                time.sleep(0.2)

    def pointer_move(self, x, y):
        self._pointer(x, y, press=False)

    def click(self, x, y):
        self._pointer(x, y, press=True)

    def key(self, name, down, repeat=False):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder

        builder = ActionBuilder(self.driver, duration=0)
        if down:
            builder.key_action.key_down(KEY_VALUES[name])
        else:
            builder.key_action.key_up(KEY_VALUES[name])
        builder.perform()
