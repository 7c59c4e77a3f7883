#!/usr/bin/python3
"""The Windows zip and installer played under Wine, as a player would, on a virtual display.

    tests/windows/run.py [--dist DIR] [-k NAME] [--keep]

DIR (dist/) holds what tools/windows.sh makes. Each case runs in a fresh Wine prefix in a
temporary folder (WINEDEBUG=-all; no Mono or Gecko installer offered), on its own Xvfb display
with no window manager, where Wine's windows are bare X windows named by their captions:
  zip          unpacked into a folder named with letters outside ASCII, started there as
               Explorer starts it: its window, START clicked, the ship moved by D, a shot fired
               by Space, the record written beside it, a close request ending it with status 0;
  missing      a data file taken away: a message box naming it, a line on standard error, and
               a non-zero status once the box is dismissed;
  installer    installed with /S: the files, the Start menu shortcut and the installed programs
               entry; the game started from the shortcut writes its record in %APPDATA%\\Vexilor;
               uninstalled with /S: the program, the shortcut and the entry gone, the record kept.
Screenshots of each step are kept in the case's folder with --keep.
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

from PIL import Image, ImageChops, ImageGrab

ROOT = pathlib.Path(__file__).resolve().parents[2]
HERE = pathlib.Path(__file__).resolve().parent
CAPTION = "Vexilor Clone"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexilor"
# Where the game puts things, in the picture's pixels (src/rules/game_state.cpp,
# src/objects/player.hpp, src/objects/bullet.cpp).
START_BUTTON = (280, 400)
SHIP_Y = 580
SHIP_START_X = 370
SHOT_OFFSET_X = 16
# Generous: Wine and the game share two cores with whatever else runs.
START_TIMEOUT = 120


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=START_TIMEOUT, pause=0.2):
    """Calls probe until it gives something true, and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(pause)


class XDisplay:
    """An Xvfb display of its own (-noreset: kept as it is when a game that was its one client
    ends, so that the next can open it at once), and what the cases do on it."""

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.name = ":" + pipe.readline().strip()
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_long, ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    def close(self):
        self.server.terminate()
        self.server.wait()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.name},
                                capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else None

    def windows(self, caption):
        """The X windows named exactly caption."""
        found = self.xdotool("search", "--name", f"^{caption}$")
        return [int(line) for line in found.split()] if found else []

    def geometry(self, window):
        """The window's position and size on the screen, as (x, y, width, height)."""
        found = self.xdotool("getwindowgeometry", "--shell", window)
        check(found, f"window {window} is gone")
        values = dict(line.split("=", 1) for line in found.split())
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, x, y)
        time.sleep(0.1)
        self.xdotool("click", "1")

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def key(self, action, name):
        self.xdotool(action, name)

    def picture(self, window):
        """The window's picture as the screen shows it."""
        x, y, width, height = self.geometry(window)
        return ImageGrab.grab(bbox=(x, y, x + width, y + height), xdisplay=self.name).convert("RGB")

    def request_close(self, window):
        """A WM_DELETE_WINDOW message, as a window manager's close button sends it."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                        ("pad", ctypes.c_long * 16)]

        display = self.x11.XOpenDisplay(self.name.encode())
        check(display, f"cannot open {self.name}")
        event = ClientMessage(type=33, window=window, format=32)  # 33: ClientMessage
        event.message_type = self.x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.data[0] = self.x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        sent = self.x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        self.x11.XFlush(display)
        self.x11.XCloseDisplay(display)
        check(sent, "the close request could not be sent")


class Wine:
    """A fresh Wine prefix in folder, on display."""

    def __init__(self, folder, display):
        self.env = {**os.environ, "WINEPREFIX": str(folder / "prefix"), "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=", "DISPLAY": display.name}
        self.env.pop("WINEARCH", None)
        self.run("wineboot", "-i")
        subprocess.run(["wineserver", "-w"], env=self.env, check=True)

    def start(self, *args, cwd=None, log=None):
        return subprocess.Popen(["wine", *map(str, args)], env=self.env, cwd=cwd,
                                stdout=log or subprocess.DEVNULL, stderr=log or subprocess.DEVNULL)

    def run(self, *args, cwd=None):
        return subprocess.run(["wine", *map(str, args)], env=self.env, cwd=cwd,
                              capture_output=True, text=True, timeout=START_TIMEOUT)

    def unix_path(self, windows_path):
        result = subprocess.run(["winepath", "-u", windows_path], env=self.env, capture_output=True,
                                text=True, check=True)
        return pathlib.Path(result.stdout.strip())

    def folder(self, variable):
        """A Windows folder by its environment variable (%APPDATA%), as a path on this machine."""
        result = self.run("cmd", "/c", f"echo %{variable}%")
        return self.unix_path(result.stdout.strip())

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env)


def find_picture(screen, picture, box):
    """The top-left corners in box (x0, y0, x1, y1) where every opaque pixel of picture is on the
    screen (a tolerance of a few levels for rounding)."""
    picture = picture.convert("RGBA")
    mask = picture.getchannel("A").point(lambda a: 255 if a >= 128 else 0)
    solid = picture.convert("RGB")
    found = []
    x0, y0, x1, y1 = box
    for y in range(max(0, y0), min(screen.height - picture.height, y1) + 1):
        for x in range(max(0, x0), min(screen.width - picture.width, x1) + 1):
            part = screen.crop((x, y, x + picture.width, y + picture.height))
            difference = ImageChops.difference(part, solid)
            black = Image.new("RGB", picture.size)
            if max(max(channel) for channel in Image.composite(difference, black, mask).getextrema()) <= 8:
                found.append((x, y))
    return found


class Case:
    def __init__(self, name, work, display, dist, keep):
        self.name = name
        self.folder = work / name
        self.folder.mkdir()
        self.display = display
        self.dist = dist
        self.keep = keep
        self.shots = 0

    def shot(self, window, label):
        picture = self.display.picture(window)
        if self.keep:
            self.shots += 1
            picture.save(self.folder / f"{self.shots:02d}-{label}.png")
        return picture

    def zip_path(self):
        found = sorted(self.dist.glob("vexilor-*-windows-x64.zip"))
        check(len(found) == 1, f"not one zip in {self.dist}: {found}")
        return found[0]

    def unpack(self, into):
        """Unpacks the zip into the folder into; gives the game's folder (its one top folder)."""
        with zipfile.ZipFile(self.zip_path()) as archive:
            tops = {name.split("/")[0] for name in archive.namelist()}
            check(len(tops) == 1, f"the zip holds more than one top folder: {sorted(tops)}")
            archive.extractall(into)
        return into / tops.pop()

    def game_window(self, program):
        """Waits for the game's window while the program runs; gives its X window."""

        def shown():
            if program is not None:
                check(program.poll() is None, f"the program ended with status {program.returncode}")
            found = self.display.windows(CAPTION)
            return found[0] if len(found) == 1 else None

        return wait_for(f'the window "{CAPTION}"', shown)

    def play(self, window, game_folder, record):
        """START, the ship moved right by D, a shot fired by Space; the record written."""
        x, y, width, height = self.display.geometry(window)
        check((width, height) == (727, 654), f"the window is {width} x {height}, not 727 x 654")
        pictures = {name: Image.open(game_folder / name) for name in ("ButtonOff.png", "pewpew.png", "Bullet.png")}
        button = pictures["ButtonOff.png"]
        ship = pictures["pewpew.png"]
        self.shot(window, "start-screen")

        def ship_x():
            screen = self.display.picture(window)
            found = find_picture(screen, ship, (0, SHIP_Y, width, SHIP_Y))
            return found[0][0] if len(found) == 1 else None

        # The click may come before the window takes input: clicked again until play begins.
        def started():
            self.display.click(window, START_BUTTON[0] + button.width // 2,
                               START_BUTTON[1] + button.height // 2)
            time.sleep(1)
            return ship_x()

        before = wait_for("a click on START to start the game", started, pause=0)
        check(before == SHIP_START_X, f"the ship starts at x {before}, not {SHIP_START_X}")
        self.shot(window, "playing")

        self.display.focus(window)
        self.display.key("keydown", "d")
        wait_for("the ship to move right", lambda: (ship_x() or 0) > before + 20, timeout=30)
        self.display.key("keyup", "d")
        moved = wait_for("the ship to stop", lambda: (lambda a: a if a and a == ship_x() else None)(ship_x()),
                         timeout=10)
        self.shot(window, "moved")
        check(moved > before, f"the ship did not move right: from {before} to {moved}")

        # A shot climbs from the ship's gun: seen twice in the gun's column, higher the second time.
        shot = pictures["Bullet.png"]
        column = moved + SHOT_OFFSET_X
        heights = []
        for attempt in range(5):
            self.display.key("key", "space")
            heights = []
            for _ in range(6):
                screen = self.shot(window, "shot")
                found = find_picture(screen, shot, (column, 0, column, SHIP_Y))
                if found:
                    heights.append(found[-1][1])
                if len(heights) >= 2 and heights[-1] < heights[-2]:
                    break
            if len(heights) >= 2 and heights[-1] < heights[-2]:
                break
        check(len(heights) >= 2 and heights[-1] < heights[-2],
              f"no shot climbing from the ship's gun at x {column}: {heights}")

        # A game's counter starts at 10, above a missing record's 0: written at once.
        text = wait_for(f"the record in {record}", lambda: record.exists() and record.read_text())
        check(re.fullmatch(r'\{"high_score": [0-9]+\}', text), f"the record is written as {text!r}")
        check(json.loads(text)["high_score"] >= 10, f"the record holds {text!r}")

    def close(self, program, window):
        self.display.request_close(window)
        if program is None:
            wait_for("the window to close", lambda: not self.display.windows(CAPTION))
            return
        try:
            status = program.wait(timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on a close request")
        check(status == 0, f"the program ended with status {status} on a close request")


def case_zip(case):
    wine = Wine(case.folder, case.display)
    try:
        game = case.unpack(case.folder / "Zoë «Игры»")
        program = wine.start("vexilor.exe", cwd=game)
        window = case.game_window(program)
        case.play(window, game, game / "highscore.json")
        case.close(program, window)
        check((game / "highscore.json").is_file(), "the record is not beside the program")
    finally:
        wine.stop()


def case_missing(case):
    wine = Wine(case.folder, case.display)
    try:
        game = case.unpack(case.folder / "game")
        (game / "luv.png").unlink()
        errors = case.folder / "stderr.txt"
        with open(errors, "w") as log:
            program = wine.start("vexilor.exe", cwd=game, log=log)
            helper = case.folder / "window_text.exe"
            subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-municode", "-O2", "-o", str(helper),
                            str(HERE / "window_text.c")], check=True)
            box = wait_for("the message box", lambda: (lambda found: found[0] if found else None)(
                case.display.windows("Vexilor")))
            case.shot(box, "message-box")
            text = wine.run(helper, "Vexilor").stdout
            check("luv.png" in text, f"the message box does not name luv.png: {text!r}")
            check(program.poll() is None, "the program ended before the box was dismissed")
            case.display.focus(box)
            case.display.key("key", "Return")
            try:
                status = program.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end when its box was dismissed")
        check(status != 0, "the program ended with status 0 without a data file")
        lines = [line for line in errors.read_text(errors="replace").splitlines() if line.startswith("vexilor:")]
        check(len(lines) == 1 and "luv.png" in lines[0], f"standard error says {lines}")
        check(not case.display.windows(CAPTION), "the game's window is still open")
    finally:
        wine.stop()


def case_installer(case):
    wine = Wine(case.folder, case.display)
    try:
        found = sorted(case.dist.glob("vexilor-*-windows-x64-setup.exe"))
        check(len(found) == 1, f"not one installer in {case.dist}: {found}")
        result = wine.run(found[0], "/S")
        check(result.returncode == 0, f"the installer ended with status {result.returncode}")
        programs = wine.folder("LOCALAPPDATA") / "Programs" / "Vexilor"
        with zipfile.ZipFile(case.zip_path()) as archive:
            top = archive.namelist()[0].split("/")[0]
            expected = {name[len(top) + 1:] for name in archive.namelist() if not name.endswith("/")}
        installed = {path.relative_to(programs).as_posix() for path in programs.rglob("*") if path.is_file()}
        check(installed == expected | {"uninstall.exe"},
              f"installed files differ from the zip's: {sorted(installed ^ (expected | {'uninstall.exe'}))}")
        shortcut = wine.folder("APPDATA") / "Microsoft/Windows/Start Menu/Programs/Vexilor.lnk"
        check(shortcut.is_file(), f"no shortcut at {shortcut}")
        entry = wine.run("reg", "query", UNINSTALL_KEY)
        check(entry.returncode == 0, "no installed programs entry")
        for value in ("DisplayName", "DisplayVersion", "DisplayIcon", "Publisher", "UninstallString",
                      "QuietUninstallString", "NoModify", "NoRepair", "EstimatedSize"):
            check(f"    {value}    " in entry.stdout, f"the entry has no {value}:\n{entry.stdout}")
        check("    DisplayName    REG_SZ    Vexilor\n" in entry.stdout.replace("\r", ""), entry.stdout)

        # The game as the Start menu starts it: the shortcut, opened through the shell (which
        # hands the game over and ends: the game's status is not seen here).
        player_folder = wine.folder("APPDATA") / "Vexilor"
        record = player_folder / "highscore.json"
        with open(case.folder / "shortcut.txt", "w") as log:
            opener = wine.start("start", "/unix", shortcut, cwd=case.folder, log=log)
            window = case.game_window(None)
            case.play(window, programs, record)
            case.close(None, window)
            opener.wait(timeout=START_TIMEOUT)
        check(not (programs / "highscore.json").exists(), "the record was written in the program's folder")

        uninstaller = programs / "uninstall.exe"
        result = wine.run(uninstaller, "/S")
        check(result.returncode == 0, f"the uninstaller ended with status {result.returncode}")
        # The uninstaller goes on from a copy of itself in the temporary folder.
        wait_for("the program's folder to go", lambda: not programs.exists())
        check(not shortcut.exists(), "the shortcut is still there")
        check(wine.run("reg", "query", UNINSTALL_KEY).returncode != 0, "the entry is still there")
        check(record.is_file(), "the record went with the program")
        # What the record keeps beside itself (its lock) may stay; the data files' copies go.
        left = sorted(path.name for path in player_folder.iterdir() if path.name in expected)
        check(not left, f"the uninstaller left the data files {left} in the player's folder")
    finally:
        wine.stop()


CASES = {"zip": case_zip, "missing": case_missing, "installer": case_installer}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dist", type=pathlib.Path, default=ROOT / "dist")
    parser.add_argument("-k", dest="only", action="append", choices=sorted(CASES))
    parser.add_argument("--keep", action="store_true", help="keep the cases' folders and screenshots")
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="vexilor-windows-"))
    failed = []
    try:
        for name in args.only or CASES:
            display = XDisplay()
            case = Case(name, work, display, args.dist.resolve(), args.keep)
            started = time.monotonic()
            try:
                CASES[name](case)
                print(f"PASS {name} ({time.monotonic() - started:.0f} s)", flush=True)
            except Failure as failure:
                failed.append(name)
                print(f"FAIL {name}: {failure}", flush=True)
            finally:
                display.close()
    finally:
        if args.keep:
            print(f"Kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
