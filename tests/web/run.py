#!/usr/bin/python3
"""Runs the browser tests (tests/web/test_*.py) in Debian's Chromium, headless, against the
pages that tools/web.sh built, and ends with one line: "N passed, N failed".

    tests/web/run.py                 every test
    tests/web/run.py -k Record       the tests whose names hold "Record" (as unittest's -k)

The folders come from the environment when set: VEXILOR_WEB_DIR (the shipped page, dist/web),
VEXILOR_WEB_TEST_DIR (the test build, dist/web-test), VEXILOR_BUILD_DIR (the desktop build,
build). VEXILOR_WEB_FAILURES names a folder for the pictures of a failed comparison."""

import argparse
import os
import sys
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-k", dest="patterns", action="append", default=[], help="run only tests matching")
    arguments = parser.parse_args()

    loader = unittest.TestLoader()
    if arguments.patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in arguments.patterns]
    suite = loader.discover(here, pattern="test_*.py", top_level_dir=here)
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)

    failed = len(result.failures) + len(result.errors) + len(result.unexpectedSuccesses)
    skipped = len(result.skipped)
    passed = result.testsRun - failed - skipped
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 0 if failed == 0 and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
