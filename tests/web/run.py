#!/usr/bin/python3
"""Runs the browser tests (tests/web/test_*.py) in one engine against the pages that
tools/web.sh built, and ends with one line: "ENGINE: N passed, N failed".

    tests/web/run.py                       every test, in headless Chromium
    tests/web/run.py --engine firefox      the tests that run in every engine, in firefox-esr
    tests/web/run.py --engine webkit       the same in WebKitGTK's MiniBrowser (under an Xvfb of
                                           its own when DISPLAY is not set)
    tests/web/run.py -k Record             the tests whose names hold "Record" (as unittest's -k)

A test class runs in the engines its `engines` attribute names (engines.py), in Chromium alone
when it names none.

The folders come from the environment when set: VEXILOR_WEB_DIR (the shipped page, dist/web),
VEXILOR_WEB_TEST_DIR (the test build, dist/web-test), VEXILOR_BUILD_DIR (the desktop build,
build). VEXILOR_WEB_FAILURES names a folder for the pictures of a failed comparison."""

import argparse
import os
import subprocess
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)


def tests_of(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from tests_of(item)
        else:
            yield item


def start_xvfb():
    """An X server of its own for a browser that needs a display; gives the process and its
    display's name. -noreset: without it the server resets when its last client leaves, and a
    browser started in that moment (a new session's MiniBrowser, on a busy machine) cannot open
    the display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, f":{number}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-k", dest="patterns", action="append", default=[], help="run only tests matching")
    parser.add_argument("--engine", default="chromium", choices=("chromium", "firefox", "webkit"))
    arguments = parser.parse_args()
    os.environ["VEXILOR_ENGINE"] = arguments.engine
    xvfb = None
    if arguments.engine == "webkit" and not os.environ.get("DISPLAY"):
        xvfb, os.environ["DISPLAY"] = start_xvfb()
    try:
        return run(arguments)
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


def run(arguments):
    loader = unittest.TestLoader()
    if arguments.patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in arguments.patterns]
    found = loader.discover(here, pattern="test_*.py", top_level_dir=here)
    suite = unittest.TestSuite(
        test
        for test in tests_of(found)
        # A file that did not load fails in every engine.
        if arguments.engine in getattr(type(test), "engines", ("chromium",)) or type(test).__name__ == "_FailedTest"
    )
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)

    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    line = f"{arguments.engine}: {passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
