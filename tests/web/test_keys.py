"""Keys on keyboards of any layout, and never stuck: key events as a keyboard of another layout
sends them (the character its layout gives, the code of its place), through the DevTools
protocol as a player's keys come; and Cmd on Apple keyboards, whose key-ups macOS swallows."""

import json
import unittest

from harness import SHIP_START_X, GamePage, PageTest

META = 4  # the DevTools protocol's modifier bit for Meta (Cmd)
SHIFT = 8

# Browsers told where they run, as Chromium's DevTools tell a tab: the user agent, navigator.platform
# and the platform the browser names in navigator.userAgentData (None where it has none, as
# Safari), and whether it is an Apple system.
CHROME = "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36"
SAFARI = "AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2"
AGENTS = (
    ("macOS", f"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) {CHROME}", "MacIntel", "macOS", True),
    # An iPad with a keyboard: its Safari asks for desktop pages unless told not to.
    ("iPadOS", f"Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) {SAFARI} Mobile/15E148 Safari/604.1", "iPad", None, True),
    ("iPadOS as a desktop", f"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) {SAFARI} Safari/605.1.15", "MacIntel", None, True),
    ("iOS", f"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) {SAFARI} Mobile/15E148 Safari/604.1", "iPhone", None, True),
    ("Linux", f"Mozilla/5.0 (X11; Linux x86_64) {CHROME}", "Linux x86_64", "Linux", False),
    ("Windows", f"Mozilla/5.0 (Windows NT 10.0; Win64; x64) {CHROME}", "Win32", "Windows", False),
)


def pretend(browser, agent):
    """Tells the browser it runs where agent says (AGENTS), from its next page on; gives what
    takes that back. Chromium through its DevTools; Firefox through a script run before the
    page's own, in its place."""
    _, user_agent, platform, named, _ = agent
    if browser.name == "chromium":
        override = {"userAgent": user_agent, "platform": platform}
        if named:
            override["userAgentMetadata"] = {
                "brands": [{"brand": "Chromium", "version": "120"}],
                "platform": named,
                "platformVersion": "",
                "architecture": "",
                "model": "",
                "mobile": False,
            }
        browser.cdp("Emulation.setUserAgentOverride", **override)
        return lambda: browser.cdp("Emulation.setUserAgentOverride", userAgent="")
    told = {"userAgent": user_agent, "platform": platform}
    if named:
        told["userAgentData"] = {"platform": named, "brands": [], "mobile": False}
    script = browser.bidi.command(
        "script.addPreloadScript",
        functionDeclaration="() => { for (const [name, value] of Object.entries(%s))"
        " Object.defineProperty(Navigator.prototype, name, {get: () => value, configurable: true}); }"
        % json.dumps(told),
    )["script"]
    return lambda: browser.bidi.command("script.removePreloadScript", script=script)


class ShipChecks:
    """The ship as the game has it, for a PageTest."""

    def ship(self):
        """The ship's x and speed, as the game has them."""
        x, _, speed = self.page.state()["player"].split(",")
        return int(x), int(speed)

    def stops(self):
        """Waits for the ship to stand still, and checks that it stays."""
        self.browser.wait_for(lambda: self.ship()[1] == 0, "the ship did not stop")
        x = self.ship()[0]
        passes = self.page.seam("passes")
        self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
        self.assertEqual(self.ship(), (x, 0))

    def goes(self, direction):
        """Waits for the ship to go 30 pixels that way (1 right, -1 left) from where it is."""
        start = self.ship()[0]
        self.browser.wait_for(lambda: (self.ship()[0] - start) * direction >= 30, "the ship did not move")

    def goes_on(self, direction):
        """Checks that the ship keeps going that way over 20 passes."""
        x = self.ship()[0]
        passes = self.page.seam("passes")
        self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
        self.assertGreater(self.ship()[1] * direction, 0)
        self.assertGreater((self.ship()[0] - x) * direction, 0)


def dispatch_key(browser, down, key, code, keycode, modifiers=0, repeat=False):
    """One key event as Chromium's keyboard sends it (DevTools' Input.dispatchKeyEvent): a key
    that types a character carries its text; one that types none goes down as a raw key."""
    params = {
        "type": "keyDown" if down else "keyUp",
        "key": key,
        "code": code,
        "windowsVirtualKeyCode": keycode,
        "nativeVirtualKeyCode": keycode,
        "modifiers": modifiers,
        "autoRepeat": repeat,
    }
    if down and len(key) == 1:
        params["text"] = params["unmodifiedText"] = key
    elif down:
        params["type"] = "rawKeyDown"
    browser.cdp("Input.dispatchKeyEvent", **params)


class Keys(ShipChecks, PageTest):
    def send(self, down, key, code, keycode, modifiers=0):
        dispatch_key(self.browser, down, key, code, keycode, modifiers)

    def moves(self, direction):
        self.browser.wait_for(
            lambda: (self.ship()[0] - SHIP_START_X) * direction >= 30,
            "the ship did not go " + ("left" if direction < 0 else "right"),
        )

    def test_the_keys_in_a_and_ds_places_of_a_cyrillic_layout(self):
        self.page.start_game()
        # Russian: в in D's place, ф in A's.
        for key, code, keycode, direction in (("в", "KeyD", 68, 1), ("ф", "KeyA", 65, -1)):
            with self.subTest(key=key):
                start = self.ship()[0]
                self.send(True, key, code, keycode)
                self.browser.wait_for(
                    lambda: (self.ship()[0] - start) * direction >= 30, f"{key} ({code}) did not move the ship"
                )
                self.send(False, key, code, keycode)
                self.stops()

    def test_a_key_comes_up_as_what_it_went_down_as(self):
        self.page.start_game()
        # D goes down as "d", Shift is pressed, D comes up as "D", then Shift.
        self.send(True, "d", "KeyD", 68)
        self.moves(1)
        self.send(True, "Shift", "ShiftLeft", 16, SHIFT)
        self.send(False, "D", "KeyD", 68, SHIFT)
        self.send(False, "Shift", "ShiftLeft", 16)
        self.stops()
        # And AZERTY's A, in Q's place, goes left.
        self.send(True, "a", "KeyQ", 81)
        self.browser.wait_for(lambda: self.ship()[1] < 0, "AZERTY's A did not turn the ship left")
        self.send(False, "a", "KeyQ", 81)
        self.stops()


class CmdKey(ShipChecks, PageTest):
    engines = ("chromium", "firefox")
    KEYS = {"d": ("d", "KeyD", 68), "a": ("a", "KeyA", 65), "cmd": ("Meta", "MetaLeft", 91)}
    # WebDriver's value for the left Meta key.
    WEBDRIVER_META = "\ue03d"

    def key(self, name, down, repeat=False):
        """A key as a keyboard sends it, Cmd held down for the keys pressed meanwhile. In
        Firefox a second press of a key held is the keyboard's repeat (WebDriver keeps the keys
        held), so `repeat` needs nothing of its own there."""
        if self.browser.name == "firefox":
            value = self.WEBDRIVER_META if name == "cmd" else name
            self.browser._actions(
                {"type": "key", "id": "keyboard", "actions": [{"type": "keyDown" if down else "keyUp", "value": value}]}
            )
            return
        if name == "cmd":
            self.cmd_held = down
        key, code, keycode = self.KEYS[name]
        dispatch_key(self.browser, down, key, code, keycode, META if self.cmd_held else 0, repeat)

    def let_go_of_every_key(self):
        """What WebDriver still holds is let go (Firefox)."""
        if self.browser.name == "firefox":
            self.browser.bidi.command("input.releaseActions", context=self.browser.context)

    def test_on_an_apple_system_every_key_held_is_let_go_with_cmd(self):
        """macOS gives no key-up to a key pressed or let go while Cmd is held: there every key
        still held is let go when Cmd is, and a player still holding one presses it again.
        Elsewhere a key is let go by its own key-up alone."""
        for agent in AGENTS:
            name, _, platform, named, apple = agent
            with self.subTest(agent=name):
                self.cmd_held = False
                take_back = pretend(self.browser, agent)
                try:
                    self.page = GamePage(self.browser, self.server).open()
                    self.assertEqual(
                        self.browser.js(
                            "return [navigator.platform,"
                            " navigator.userAgentData ? navigator.userAgentData.platform : ''];"
                        ),
                        [platform, named or ""],
                    )
                    self.page.start_game()
                    # D held, then Cmd pressed; D's key-up swallowed; Cmd let go.
                    self.key("d", True)
                    self.goes(1)
                    self.key("cmd", True)
                    self.key("cmd", False)
                    if apple:
                        self.stops()
                        # The keyboard's repeats of the D still held press nothing; the player
                        # lets it go and presses it again.
                        self.key("d", True, repeat=True)
                        self.stops()
                        self.key("d", False)
                        self.key("d", True)
                        self.goes(1)
                    else:
                        self.goes_on(1)
                    self.key("d", False)
                    self.stops()
                    # A pressed with Cmd held, and its key-up swallowed.
                    self.key("cmd", True)
                    self.key("a", True)
                    self.goes(-1)
                    self.key("cmd", False)
                    if not apple:
                        self.goes_on(-1)
                        self.key("a", False)
                    self.stops()
                finally:
                    self.let_go_of_every_key()
                    take_back()


if __name__ == "__main__":
    unittest.main()
