#!/usr/bin/python3
"""Takes the README's screenshot of the page on a phone held upright (390 x 844 CSS pixels, a
touch screen): the page that ships (dist/web/, or VEXILOR_WEB_DIR), a game started by a tap on
START and played a moment by touch, saved as the phone shows it at one CSS pixel a pixel.

    tests/web/phone_screenshot.py OUT.png      (tools/screenshots.sh runs it)"""

import base64
import io
import sys
import time

from PIL import Image

import harness
from harness import PHONE_UPRIGHT, Browser, GamePage, StaticServer
from test_phone import Fingers


def main(out):
    server = StaticServer(harness.SHIPPED_DIR)
    try:
        with Browser() as browser:
            page = GamePage(browser, server, viewport=PHONE_UPRIGHT).open(wait=False)
            browser.wait_for(lambda: browser.js("return Boolean(Module.vexilorControl)"), "the game did not start")
            time.sleep(1)
            fingers = Fingers(page)
            fingers.tap(page.player.page_point(*harness.START_CLICK))
            time.sleep(1)
            # Slide right a little, firing on the way.
            fingers.put(1, "right")
            time.sleep(0.4)
            fingers.put(2, "fire")
            time.sleep(0.2)
            fingers.lift(2)
            time.sleep(0.25)
            fingers.lift(1)
            shot = browser.cdp("Page.captureScreenshot", format="png")
            image = Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")
            size = (PHONE_UPRIGHT["width"], PHONE_UPRIGHT["height"])
            if image.size != size:
                image = image.resize(size, Image.LANCZOS)
            image.save(out, optimize=True)
    finally:
        server.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
