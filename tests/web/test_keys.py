"""Keys on keyboards of any layout, and never stuck: key events as a keyboard of another layout
sends them (the character its layout gives, the code of its place), through the DevTools
protocol as a player's keys come."""

import unittest

from harness import SHIP_START_X, GamePage, PageTest

META = 4  # the DevTools protocol's modifier bit for Meta (Cmd)
SHIFT = 8
MAC_USER_AGENT = (
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36"
)


class Keys(PageTest):
    def send(self, down, key, code, keycode, modifiers=0):
        params = {
            "type": "keyDown" if down else "keyUp",
            "key": key,
            "code": code,
            "windowsVirtualKeyCode": keycode,
            "nativeVirtualKeyCode": keycode,
            "modifiers": modifiers,
        }
        if down and len(key) == 1:
            params["text"] = key
            params["unmodifiedText"] = key
        elif down:
            params["type"] = "rawKeyDown"
        self.browser.cdp("Input.dispatchKeyEvent", **params)

    def ship(self):
        """The ship's x and speed, as the game has them."""
        x, _, speed = self.page.state()["player"].split(",")
        return int(x), int(speed)

    def moves(self, direction):
        self.browser.wait_for(
            lambda: (self.ship()[0] - SHIP_START_X) * direction >= 30,
            "the ship did not go " + ("left" if direction < 0 else "right"),
        )

    def stops(self):
        """Waits for the ship to stand still, and checks that it stays."""
        self.browser.wait_for(lambda: self.ship()[1] == 0, "the ship did not stop")
        x = self.ship()[0]
        passes = self.page.seam("passes")
        self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "the page made no passes")
        self.assertEqual(self.ship(), (x, 0))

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

    def test_on_macos_a_key_pressed_with_cmd_held_is_released_with_cmd(self):
        agent = self.browser.js("return [navigator.userAgent, navigator.platform];")
        for mac in (True, False):
            with self.subTest(mac=mac):
                if mac:
                    self.browser.cdp("Emulation.setUserAgentOverride", userAgent=MAC_USER_AGENT, platform="MacIntel")
                try:
                    self.page = GamePage(self.browser, self.server).open()
                    self.assertEqual(self.browser.js("return navigator.platform === 'MacIntel';"), mac)
                    self.page.start_game()
                    self.send(True, "Meta", "MetaLeft", 91, META)
                    self.send(True, "d", "KeyD", 68, META)
                    self.moves(1)
                    # Cmd lets go; D's own key-up never comes, as on a Mac.
                    self.send(False, "Meta", "MetaLeft", 91)
                    if mac:
                        self.stops()
                    else:
                        # Elsewhere only D's own key-up releases it.
                        passes = self.page.seam("passes")
                        self.browser.wait_for(lambda: self.page.seam("passes") >= passes + 20, "no passes")
                        self.assertGreater(self.ship()[1], 0)
                        self.send(False, "d", "KeyD", 68)
                        self.stops()
                finally:
                    if mac:
                        self.browser.cdp("Emulation.setUserAgentOverride", userAgent=agent[0], platform=agent[1])


if __name__ == "__main__":
    unittest.main()
