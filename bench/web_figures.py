#!/usr/bin/python3
"""The browser page's figures, in Debian's Chromium, headless, on 127.0.0.1:

  - the bytes a first visit transfers: every file the page asks for, as sent plain and gzipped
    (level 6, a static server's usual setting);
  - the time from navigation to the first frame shown (as the page marks it), median of ten
    first visits (the browser's cache and the origin's storage cleared before each);
  - one pass's median and 99th percentile in the page, with SDL's software renderer drawing to
    the 2D canvas (as the page ships) and with SDL's WebGL renderer where the page's SDL has it,
    one pass per browser frame during play;
  - the page's memory: the module's heap and what the browser measures for the page.

    bench/web_figures.py [--passes N] [--visits N]

It uses the test build (dist/web-test, made by tools/web.sh --build-only --test-build), whose
scripting seam counts and runs the passes; the shipped page is the same code without it, and the
transfer figure is taken from dist/web. The figures count whatever else the machine does: run it
on a quiet one."""

import argparse
import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import harness  # noqa: E402
from harness import Browser, GamePage, StaticServer  # noqa: E402

# Where the performance clock is only 100 us fine; served cross-origin isolated it is 5 us.
ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}

# SDL reads its hints from the module's environment: these choose its WebGL renderer instead of
# the software one the game asks for, as SDL_RENDER_DRIVER does on the desktop.
WEBGL = """
Object.defineProperty(window, "Module", {
  configurable: true,
  get() { return this.vexilorFiguresModule; },
  set(module) {
    this.vexilorFiguresModule = module;
    if (!module.vexilorFiguresWebGL) {
      module.vexilorFiguresWebGL = true;
      module.preRun = [].concat(module.preRun || [], () => {
        ENV.SDL_RENDER_DRIVER = "opengles2";
        ENV.SDL_FRAMEBUFFER_ACCELERATION = "1";
      });
    }
  },
});
"""

# The moment the page marks on its timeline when the game's first frame is shown (status.js).
FIRST_FRAME = "const marks = performance.getEntriesByName('vexilor-first-frame'); return marks.length ? marks[0].startTime : null;"

# One pass a browser frame, each timed, the page's own passes held.
TIME_PASSES = """
const done = arguments[arguments.length - 1];
const count = arguments[0];
const times = [];
vexilorSeam.hold(true);
(function frame() {
  const begin = performance.now();
  vexilorSeam.step(1);
  times.push(performance.now() - begin);
  if (times.length < count) requestAnimationFrame(frame);
  else { vexilorSeam.hold(false); done(times); }
})();
"""

MEMORY = """
const done = arguments[arguments.length - 1];
const heap = typeof HEAP8 !== "undefined" ? HEAP8.length : null;
const js = performance.memory ? performance.memory.usedJSHeapSize : null;
if (self.crossOriginIsolated && performance.measureUserAgentSpecificMemory) {
  performance.measureUserAgentSpecificMemory().then(m => done([heap, js, m.bytes]), () => done([heap, js, null]));
} else {
  done([heap, js, null]);
}
"""


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def transfer(browser, server):
    browser.driver.get(server.url("index.html"))
    page = GamePage(browser, server)
    page.wait_for_start_screen()
    names = browser.js(
        "return [location.pathname].concat(performance.getEntriesByType('resource').map(e => new URL(e.name).pathname));"
    )
    plain = zipped = 0
    rows = []
    for name in names:
        path = os.path.join(server.root, name.lstrip("/") or "index.html")
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as file:
            data = file.read()
        size = len(gzip.compress(data, compresslevel=6))
        rows.append((os.path.relpath(path, server.root), len(data), size))
        plain += len(data)
        zipped += size
    return rows, plain, zipped


def first_frames(server, visits):
    times = []
    with Browser() as browser:
        browser.cdp("Network.enable")
        for _ in range(visits):
            browser.cdp("Network.clearBrowserCache")
            browser.cdp("Storage.clearDataForOrigin", origin=server.url().rstrip("/"), storageTypes="all")
            browser.driver.get(server.url("index.html"))
            times.append(browser.wait_for(lambda: browser.js(FIRST_FRAME), "no first frame"))
    return times


def pass_times(server, passes, webgl):
    with Browser() as browser:
        if webgl:
            browser.cdp("Page.addScriptToEvaluateOnNewDocument", source=WEBGL)
        page = GamePage(browser, server).open()
        context = browser.js(
            "const c = document.querySelector('#canvas');"
            "return c.getContext('webgl2') ? 'webgl2' : c.getContext('webgl') ? 'webgl' : c.getContext('2d') ? '2d' : '?';"
        )
        page.start_game()
        times = browser.driver.execute_async_script(TIME_PASSES, passes)
        memory = browser.driver.execute_async_script(MEMORY)
    return context, times, memory


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--passes", type=int, default=1200)
    parser.add_argument("--visits", type=int, default=10)
    arguments = parser.parse_args()

    print(f"== uptime: {os.popen('uptime').read().strip()}")
    shipped = StaticServer(harness.SHIPPED_DIR)
    with Browser() as browser:
        rows, plain, zipped = transfer(browser, shipped)
    shipped.close()
    print("== a first visit's files (dist/web): plain bytes, gzip -6 bytes")
    for name, size, size_zipped in rows:
        print(f"  {name:<20} {size:>10,} {size_zipped:>10,}")
    print(f"  {'all':<20} {plain:>10,} {zipped:>10,}  ({zipped / 1e6:.3f} MB with gzip)")

    server = StaticServer(harness.TEST_DIR, headers=ISOLATED)
    times = first_frames(server, arguments.visits)
    print(
        f"== navigation to the first frame, {len(times)} first visits: median {statistics.median(times):.0f} ms, "
        f"least {min(times):.0f} ms, most {max(times):.0f} ms"
    )
    for webgl in (False, True):
        context, times, memory = pass_times(server, arguments.passes, webgl)
        if webgl and not context.startswith("webgl"):
            print("== SDL's WebGL renderer: not in this build (the page's SDL is built without OpenGL ES)")
            continue
        label = "SDL's WebGL renderer" if webgl else "SDL's software renderer (as shipped)"
        print(
            f"== one pass of play, {label}, canvas context {context}, {len(times)} passes: "
            f"median {statistics.median(times) * 1000:.0f} us, p99 {percentile(times, 0.99) * 1000:.0f} us, "
            f"most {max(times) * 1000:.0f} us"
        )
        heap, js, measured = memory
        mib = lambda v: "?" if v is None else f"{v / 1048576:.1f} MiB"  # noqa: E731
        print(f"   memory: module heap {mib(heap)}, JS heap in use {mib(js)}, the page as measured {mib(measured)}")
    server.close()


if __name__ == "__main__":
    main()
