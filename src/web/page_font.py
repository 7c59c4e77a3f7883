#!/usr/bin/python3
"""The page's copy of the game's font: Source Code Pro Medium cut down to the glyphs the game
draws, under a name of its own.

    page_font.py FONT OUT SOURCE...

The game's texts are fixed but for their numbers: every string literal in the SOURCE files (the
ones that draw text), the ten digits and the minus sign are kept, each glyph whole with its
hinting and metrics, so that the game's texts come out pixel for pixel as with the whole font.
The font's licence (SIL Open Font License 1.1) reserves the name "Source" for unmodified copies:
the cut-down copy is named Vexilor Text Medium in its name table, which still says whose work it
is and under which licence. The same inputs give the same bytes: the head table's times are the
original's."""

import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Vexilor Text"
STYLE = "Medium"
POSTSCRIPT = "VexilorText-Medium"
# Numbers as std::to_string writes them.
NUMBERS = "0123456789-"
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def drawn_characters(sources):
    characters = set(NUMBERS)
    for source in sources:
        with open(source, encoding="utf-8") as file:
            for line in file:
                if line.lstrip().startswith("#"):
                    continue
                for literal in LITERAL.findall(line):
                    if "\\" in literal:
                        sys.exit(f"{source}: a text with an escape, which this cut does not read: {literal}")
                    characters.update(literal)
    return characters


def rename(font, original_name):
    """Names the cut-down copy: its family, full, PostScript and unique names, and a
    description of what it was cut from; the copyright, trademark and licence records stay."""
    version = font["head"].fontRevision
    names = {
        1: f"{FAMILY} {STYLE}",
        3: f"{version:.3f};{POSTSCRIPT}",
        4: f"{FAMILY} {STYLE}",
        6: POSTSCRIPT,
        10: f"{original_name} by Adobe, cut down to the glyphs of the game Vexilor's texts",
        16: FAMILY,
        17: STYLE,
    }
    table = font["name"]
    for record in list(table.names):
        if record.nameID in names or record.nameID in (18, 21, 22, 25):
            table.removeNames(nameID=record.nameID)
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
    for record in table.names:
        if record.nameID in (1, 3, 4, 6, 16) and "Source" in record.toUnicode():
            sys.exit(f"the cut-down font would still be named {record.toUnicode()}")


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    font_file, out, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    options = subset.Options()
    # Every record of the name table, English: the licence's and the trademark's among them.
    options.name_IDs = list(range(256))
    # What FreeType reads to draw a glyph: outlines, hinting, metrics. The page's SDL_ttf is
    # built without HarfBuzz, which would read the layout tables; they are kept for the default
    # features all the same, so that a page built with it draws the same.
    options.hinting = True
    options.recalc_timestamp = False
    font = subset.load_font(font_file, options)
    original_name = font["name"].getDebugName(4)
    subsetter = subset.Subsetter(options)
    characters = drawn_characters(sources)
    subsetter.populate(unicodes=sorted(ord(c) for c in characters))
    subsetter.subset(font)
    missing = [c for c in sorted(characters) if ord(c) not in font.getBestCmap()]
    if missing:
        sys.exit(f"{font_file} has no glyph for {''.join(missing)!r}")
    rename(font, original_name)
    subset.save_font(font, out, options)


if __name__ == "__main__":
    main()
