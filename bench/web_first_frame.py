#!/usr/bin/python3
"""The page's first frame in each engine: from navigation to the game's first frame shown (the
start screen, as the page marks it on its timeline), median of ten first visits, each in a fresh
browser with a fresh profile (nothing cached, nothing kept), on 127.0.0.1. WebKit's MiniBrowser
runs under an Xvfb of its own when DISPLAY is not set.

    bench/web_first_frame.py [--visits N] [--engine chromium --engine firefox --engine webkit]

It uses the page that ships (dist/web, made by tools/web.sh --build-only). The figures count
whatever else the machine does: run it on a quiet one."""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import engines  # noqa: E402
import harness  # noqa: E402
from run import start_xvfb  # noqa: E402
from web_figures import FIRST_FRAME  # noqa: E402


def first_frames(engine, server, visits):
    times = []
    for _ in range(visits):
        with engines.launch(engine) as browser:
            browser.show(harness.DESKTOP)
            browser.go(server.url("index.html"))
            times.append(browser.wait_for(lambda: browser.js(FIRST_FRAME), "no first frame"))
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--visits", type=int, default=10)
    parser.add_argument("--engine", action="append", choices=("chromium", "firefox", "webkit"))
    arguments = parser.parse_args()

    print(f"== uptime: {os.popen('uptime').read().strip()}")
    chosen = arguments.engine or ["chromium", "firefox", "webkit"]
    xvfb = None
    if "webkit" in chosen and not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = start_xvfb()
    server = harness.StaticServer(harness.SHIPPED_DIR)
    try:
        for engine in chosen:
            times = first_frames(engine, server, arguments.visits)
            print(
                f"== {engine}: navigation to the first frame, {len(times)} first visits: "
                f"median {statistics.median(times):.0f} ms, least {min(times):.0f} ms, most {max(times):.0f} ms"
            )
        print(f"== uptime: {os.popen('uptime').read().strip()}")
    finally:
        server.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
