#!/usr/bin/python3
"""The page's first frame in each engine whose driver can time it: from navigation to the game's
first pass (the start screen), median of ten first visits, each in a fresh browser with a fresh
profile (nothing cached, nothing kept), on 127.0.0.1.

    bench/web_first_frame.py [--visits N] [--engine chromium --engine firefox ...]

Chromium (DevTools) and Firefox (WebDriver BiDi) run the test's watch before the page's own
scripts; WebKitWebDriver cannot, so WebKit has no figure here. It uses the test build
(dist/web-test, made by tools/web.sh --build-only --test-build), whose seam counts the passes.
The figures count whatever else the machine does: run it on a quiet one."""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import engines  # noqa: E402
import harness  # noqa: E402
from web_figures import FIRST_FRAME  # noqa: E402


def first_frames(engine, server, visits):
    times = []
    for _ in range(visits):
        with engines.launch(engine) as browser:
            browser.show(harness.DESKTOP)
            browser.add_init_script(FIRST_FRAME)
            browser.go(server.url("index.html"))
            times.append(browser.wait_for(lambda: browser.js("return window.vexilorFirstFrame;"), "no first frame"))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--visits", type=int, default=10)
    parser.add_argument("--engine", action="append", choices=("chromium", "firefox"))
    arguments = parser.parse_args()

    print(f"== uptime: {os.popen('uptime').read().strip()}")
    server = harness.StaticServer(harness.TEST_DIR)
    try:
        for engine in arguments.engine or ["chromium", "firefox"]:
            times = first_frames(engine, server, arguments.visits)
            print(
                f"== {engine}: navigation to the first frame, {len(times)} first visits: "
                f"median {statistics.median(times):.0f} ms, least {min(times):.0f} ms, most {max(times):.0f} ms"
            )
        print(f"== uptime: {os.popen('uptime').read().strip()}")
    finally:
        server.close()


if __name__ == "__main__":
    main()
