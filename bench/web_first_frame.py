#!/usr/bin/python3
"""The page's first frame in each engine, against a bare page's: from navigation to the game's
first frame shown (the start screen, as the page marks it on its timeline), each visit in a fresh
browser with a fresh profile (nothing cached, nothing kept), on 127.0.0.1. WebKit's MiniBrowser
runs under an Xvfb of its own when DISPLAY is not set.

The bare page is the floor a page of this size cannot go below in the same browser on the same
machine: a canvas of the game's picture size painted black by one small script, no module, marked
the same way two frame calls later, as the page marks its own. The module alone is the floor of a
page that runs the game's module: the bare page whose script first downloads and compiles the
page's own .wasm (WebAssembly.compileStreaming), and only then paints and marks; it runs nothing
of the module. The three pages' visits alternate, so that whatever else the machine does falls on
them alike; the ratio of each one's median to the bare page's is the figure.

    bench/web_first_frame.py [--visits N] [--engine chromium --engine firefox --engine webkit]
                             [--timeline]

--timeline prints, for each of the page's visits, when each of its files was asked for and had
arrived, and when each stage of the start was reached (from the navigation's start, in ms), to see
what waits on what. The stages are marked by a probe script put before the module's script in a
copy of the page (its worker written anew for the copy): the module's script run, the module asked
for and instantiated, the browser's storage opened, each of the module's run dependencies settled,
the game's main called and returned, each of the first three frame calls from its start to its
end with the time spent in the canvas's calls during it (and which took longest), the audio
context made and the worker registered. The probe's own cost is a few marks and a clock read
around each of the canvas's calls.

It uses the page that ships (dist/web, made by tools/web.sh --build-only). The figures count
whatever else the machine does: run it on a quiet one, and read the ratio."""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import engines  # noqa: E402
import harness  # noqa: E402
from run import start_xvfb  # noqa: E402
from web_figures import FIRST_FRAME  # noqa: E402

# The bare page: the game's picture size, painted black by an external script (the hosts' policy
# allows no inline one), marked as the page marks its first frame.
BARE_PAGE = f"""<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>bare</title><link rel="icon" href="data:,"></head>
<body style="margin:0;background:#000">
<canvas id="canvas" width="{harness.WIDTH}" height="{harness.HEIGHT}"></canvas>
<script src="bare.js"></script>
</body>
</html>
"""
BARE_SCRIPT = """"use strict";
var canvas = document.getElementById("canvas");
var context = canvas.getContext("2d");
context.fillStyle = "#000";
context.fillRect(0, 0, canvas.width, canvas.height);
requestAnimationFrame(function () {
  requestAnimationFrame(function () {
    performance.mark("vexilor-first-frame");
  });
});
"""
# The module alone: the bare page's script, run once the page's module is downloaded and compiled.
MODULE_SCRIPT = """"use strict";
WebAssembly.compileStreaming(fetch("{wasm}")).then(function () {{
""" + BARE_SCRIPT.replace("{", "{{").replace("}", "}}") + """}});
"""

# Marks each stage of the page's start on its timeline ("probe-..."): run just before the module's
# script, once the page's own scripts have filled in Module.
PROBE = """"use strict";
(function () {
  function mark(name) {
    performance.mark("probe-" + name);
  }
  mark("module-script");
  var instantiate = Module["instantiateWasm"];
  Module["instantiateWasm"] = function (imports, receive) {
    mark("wasm-asked");
    return instantiate(imports, function (instance, module) {
      mark("wasm-instantiated");
      receive(instance, module);
    });
  };
  Module["monitorRunDependencies"] = function (left) {
    mark("run-dependencies-" + left);
  };
  Module["preRun"] = [function () { mark("pre-run"); }].concat(Module["preRun"] || []);
  Module["onRuntimeInitialized"] = function () { mark("main"); };
  Module["postRun"] = [function () {
    mark("main-returned");
    requestAnimationFrame(function () { mark("first-frame-call-done"); });
  }].concat(Module["postRun"] || []);
  var open = indexedDB.open;
  indexedDB.open = function () {
    mark("storage-open");
    var request = open.apply(indexedDB, arguments);
    request.addEventListener("success", function () { mark("storage-opened"); });
    return request;
  };
  ["AudioContext", "webkitAudioContext"].forEach(function (name) {
    var Made = window[name];
    if (Made) {
      window[name] = function (options) {
        mark("audio-context");
        var context = new Made(options);
        mark("audio-context-made");
        return context;
      };
    }
  });
  // The page's first three frame callbacks (the game's first frame call is the first: its loop
  // asks before the page's marks do), each from its start to its end, with the time spent in the
  // canvas's calls during it (which calls took longest, by name).
  var frameCalls = 0;
  var inCanvas = {};
  var request = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return request.call(window, function (time) {
      var call = ++frameCalls;
      if (call > 3) {
        return callback(time);
      }
      inCanvas = {};
      mark("frame-call-" + call + "-start");
      try {
        return callback(time);
      } finally {
        var names = Object.keys(inCanvas).sort(function (a, b) { return inCanvas[b] - inCanvas[a]; });
        var total = names.reduce(function (sum, name) { return sum + inCanvas[name]; }, 0);
        mark("frame-call-" + call + "-end, " + total.toFixed(1) + " ms in the canvas's calls (" +
             names.slice(0, 4).map(function (name) { return name + " " + inCanvas[name].toFixed(1); })
               .join(", ") + ")");
      }
    });
  };
  [HTMLCanvasElement.prototype, CanvasRenderingContext2D.prototype].forEach(function (prototype) {
    Object.getOwnPropertyNames(prototype).forEach(function (name) {
      var descriptor = Object.getOwnPropertyDescriptor(prototype, name);
      if (typeof descriptor.value !== "function" || name === "constructor") {
        return;
      }
      var original = descriptor.value;
      prototype[name] = function () {
        var start = performance.now();
        try {
          return original.apply(this, arguments);
        } finally {
          inCanvas[name] = (inCanvas[name] || 0) + performance.now() - start;
        }
      };
    });
  });
  if (navigator.serviceWorker) {
    var register = navigator.serviceWorker.register;
    navigator.serviceWorker.register = function () {
      mark("worker-registered");
      return register.apply(navigator.serviceWorker, arguments);
    };
  }
})();
"""


def probed_copy(folder):
    """A copy of the page in folder with the probe run before the module's script, its worker
    written anew for the copy's files."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    shutil.copytree(harness.SHIPPED_DIR, folder, dirs_exist_ok=True)
    with open(os.path.join(folder, "probe.js"), "w", encoding="utf-8") as probe:
        probe.write(PROBE)
    index = os.path.join(folder, "index.html")
    with open(index, encoding="utf-8") as page:
        text = page.read()
    text, count = re.subn(r'(<script[^>]*src="vexilor\.)', r'<script src="probe.js"></script>\n\1', text)
    if count != 1:
        raise RuntimeError("the page's index.html has no module script to put the probe before")
    with open(index, "w", encoding="utf-8") as page:
        page.write(text)
    subprocess.run(
        ["cmake", f"-DPAGE={folder}", f"-DTEMPLATE={root}/src/web/page/service_worker.js",
         "-P", f"{root}/src/web/page/offline_files.cmake"],
        check=True, stdout=subprocess.DEVNULL,
    )
    return folder


# Each file's request and arrival, the document's stages and the page's marks, from the
# navigation's start: [time, what].
TIMELINE = """
const rows = [];
for (const e of performance.getEntriesByType("resource")) {
  const name = new URL(e.name).pathname.slice(1);
  rows.push([e.fetchStart, name + " asked"], [e.responseEnd, name + " arrived"]);
}
for (const e of performance.getEntriesByType("mark")) rows.push([e.startTime, e.name]);
const nav = performance.getEntriesByType("navigation")[0];
if (nav) {
  rows.push([nav.responseEnd, "index.html arrived"], [nav.domInteractive, "the page read"],
            [nav.domContentLoadedEventEnd, "DOMContentLoaded done"], [nav.loadEventEnd, "load done"]);
}
return rows.filter((row) => row[0] > 0).sort((a, b) => a[0] - b[0]);
"""


def short(name):
    """A file's name without the hash of its contents."""
    return re.sub(r"\.[0-9a-f]{16}\.", ".", name)


def print_timeline(rows):
    for time, what in rows:
        print(f"     {time:7.1f}  {short(what)}")


def first_frame(engine, url, timeline):
    with engines.launch(engine) as browser:
        browser.show(harness.DESKTOP)
        browser.go(url)
        time = browser.wait_for(lambda: browser.js(FIRST_FRAME), "no first frame")
        if timeline:
            print_timeline(browser.js(TIMELINE))
    return time


def write_page(folder, script_name, script):
    """A page in folder: the bare page's document, running script (as script_name)."""
    os.makedirs(folder)
    with open(os.path.join(folder, "index.html"), "w", encoding="utf-8") as page:
        page.write(BARE_PAGE.replace('src="bare.js"', f'src="{script_name}"'))
    with open(os.path.join(folder, script_name), "w", encoding="utf-8") as file:
        file.write(script)


def module_alone(folder):
    """The page's module alone, in folder: the bare page once the module is compiled."""
    (wasm,) = (name for name in os.listdir(harness.SHIPPED_DIR) if name.endswith(".wasm"))
    write_page(folder, "module.js", MODULE_SCRIPT.format(wasm=wasm))
    shutil.copy(os.path.join(harness.SHIPPED_DIR, wasm), folder)
    return folder


def describe(times):
    return f"median {statistics.median(times):.0f} ms, least {min(times):.0f} ms, most {max(times):.0f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--visits", type=int, default=5, help="visits to each page, in each engine")
    parser.add_argument("--engine", action="append", choices=("chromium", "firefox", "webkit"))
    parser.add_argument("--timeline", action="store_true", help="print each of the page's visits' timeline")
    arguments = parser.parse_args()

    print(f"== uptime: {os.popen('uptime').read().strip()}")
    chosen = arguments.engine or ["chromium", "firefox", "webkit"]
    xvfb = None
    if "webkit" in chosen and not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = start_xvfb()
    with tempfile.TemporaryDirectory(prefix="vexilor-first-frame-") as work:
        write_page(os.path.join(work, "bare"), "bare.js", BARE_SCRIPT)
        shipped = harness.SHIPPED_DIR
        if arguments.timeline:
            shipped = probed_copy(os.path.join(work, "page"))
        servers = {
            "the page": harness.StaticServer(shipped),
            "the bare page": harness.StaticServer(os.path.join(work, "bare")),
            "the module alone": harness.StaticServer(module_alone(os.path.join(work, "module"))),
        }
        try:
            for engine in chosen:
                times = {name: [] for name in servers}
                for visit in range(arguments.visits):
                    for name, server in servers.items():
                        timeline = arguments.timeline and name == "the page"
                        if timeline:
                            print(f"   {engine}, the page's visit {visit + 1}:")
                        times[name].append(first_frame(engine, server.url("index.html"), timeline))
                bare_median = statistics.median(times["the bare page"])
                print(f"== {engine}: navigation to the first frame, {arguments.visits} first visits of each, alternating:")
                for name, taken in times.items():
                    ratio = statistics.median(taken) / bare_median
                    print(f"   {name + ':':18} {describe(taken)}, {ratio:.2f} times the bare page's"
                          f"  ({', '.join(f'{t:.0f}' for t in taken)})")
            print(f"== uptime: {os.popen('uptime').read().strip()}")
        finally:
            for server in servers.values():
                server.close()
            if xvfb:
                xvfb.terminate()
                xvfb.wait()


if __name__ == "__main__":
    main()
