#!/usr/bin/env python3
"""Write the tree control's images into install/wwwroot/v/images: the expanders and lines of the two tree styles,
the folder and page icons and the component icons of the site tree (ComponentIcons.png, cells of 16 x 22 pixels:
page, section, log-in, form / search, forum, shop, query). Drawn here from small pixel patterns, with no library
but Python's own (GIF with LZW codes written uncompressed, PNG through zlib).

Usage: scripts/make-tree-images.py [--out DIR]   (default: install/wwwroot/v/images of this checkout)
"""

import argparse
import os
import struct
import zlib

# Palette: "." transparent, then the colours the patterns use.
COLOURS = {
    ".": (255, 255, 255), "k": (0, 0, 0), "g": (128, 128, 128), "l": (200, 200, 200), "w": (255, 255, 255),
    "y": (240, 200, 80), "o": (190, 140, 40), "b": (60, 110, 190), "c": (150, 190, 240), "r": (200, 60, 50),
    "e": (60, 150, 70),
}
KEYS = list(COLOURS)


def pattern(rows, width=16, height=16):
    """A pattern padded with transparent pixels to width x height, rows centred vertically."""
    rows = [row.replace(" ", ".").ljust(width, ".")[:width] for row in rows]
    top = (height - len(rows)) // 2
    return ["." * width] * top + rows + ["." * width] * (height - len(rows) - top)


def gif(rows):
    """A GIF89a of the pattern, "." transparent."""
    height, width = len(rows), len(rows[0])
    palette = b"".join(bytes(COLOURS[key]) for key in KEYS)
    size_bits = 7  # a 128-colour table; unused entries are black
    palette += b"\0" * (3 * (1 << size_bits) - len(palette))
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (size_bits - 1), 0, 0) + palette
    out += b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # transparent colour 0
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    # Codes of 8 bits: a clear code before every 100 pixels keeps the decoder's table, and so the width, small.
    clear, end = 1 << size_bits, (1 << size_bits) + 1
    codes = []
    pixels = [KEYS.index(key) for row in rows for key in row]
    for start in range(0, len(pixels), 100):
        codes.append(clear)
        codes.extend(pixels[start:start + 100])
    codes.append(end)
    data = bytes(codes)  # each code is one byte at width 8
    out += bytes([size_bits])
    for start in range(0, len(data), 255):
        chunk = data[start:start + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b"\x00\x3b"


def png(rows):
    """An RGBA PNG of the pattern, "." transparent."""
    height, width = len(rows), len(rows[0])
    raw = b""
    for row in rows:
        raw += b"\0" + b"".join(bytes(COLOURS[key]) + (b"\0" if key == "." else b"\xff") for key in row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


BOX_PLUS = ["", "", "", "   ggggggggg", "   gwwwwwwwg", "   gwwwkwwwg", "   gwwwkwwwg", "   gwkkkkkwg",
            "   gwwwkwwwg", "   gwwwkwwwg", "   gwwwwwwwg", "   ggggggggg"]
BOX_MINUS = ["", "", "", "   ggggggggg", "   gwwwwwwwg", "   gwwwwwwwg", "   gwwwwwwwg", "   gwkkkkkwg",
             "   gwwwwwwwg", "   gwwwwwwwg", "   gwwwwwwwg", "   ggggggggg"]
DOT = ["", "", "", "", "", "      bbb", "     bbbbb", "     bbbbb", "     bbbbb", "      bbb"]
ARROW = ["", "", "", "     b", "     bb", "     bbb", "     bbbb", "     bbbbb", "     bbbb", "     bbb", "     bb",
         "     b"]
FOLDER = ["", "", "", " oooo", " oyyyo", " oyyyyoooooooo", " oyyyyyyyyyyyo", " oyyyyyyyyyyyo", " oyyyyyyyyyyyo",
          " oyyyyyyyyyyyo", " oyyyyyyyyyyyo", " ooooooooooooo"]
PAGE = ["", "  gggggggg", "  gwwwwwwgg", "  gwllllwgwg", "  gwwwwwwgggg", "  gwllllllwwg", "  gwwwwwwwwwg",
        "  gwllllllwwg", "  gwwwwwwwwwg", "  gwllllllwwg", "  gwwwwwwwwwg", "  gggggggggggg"]


def lines(vertical_top, vertical_bottom, branch):
    """The dotted lines of a tree cell: up from the middle, down from it, and to the right."""
    rows = []
    for y in range(16):
        row = ["."] * 16
        if (y < 8 and vertical_top or y >= 8 and vertical_bottom) and y % 2 == 0:
            row[7] = "g"
        if y == 8 and branch:
            for x in range(8, 16, 2):
                row[x] = "g"
        rows.append("".join(row))
    return rows


def cell(rows):
    """A component icon of 16 x 22 pixels."""
    return pattern(rows, 16, 22)


SPRITE_CELLS = [
    cell(PAGE),                                                                           # 0,0 a page
    cell(FOLDER),                                                                         # 1,0 a section
    cell(["", "", "     kkkkk", "    k     k", "    k     k", "   ggggggggg", "   gyyyyyyyg", "   gyyyoyyyg",
          "   gyyyoyyyg", "   gyyyyyyyg", "   ggggggggg"]),                                 # 2,0 the log-in page
    cell(["", " ggggggggggggg", " gwwwwwwwwwwwg", " gwlllllllllwg", " gwwwwwwwwwwwg", " gwbbbbbbwwwwg",
          " gwwwwwwwwwwwg", " gwlllllllllwg", " gwwwwwwwwwwwg", " gweeewwwwwwwg", " ggggggggggggg"]),  # 3,0 a form
    cell(["", "    kkkk", "   k    k", "  k      k", "  k      k", "  k      k", "   k    k", "    kkkkk",
          "         kk", "          kk", "           kk"]),                                  # 0,1 a search page
    cell(["", " bbbbbbbbb", " bcccccccb", " bcccccccb", " bcccccccbrrrrr", " bbbbbbbbbwwwwr", "   b  rwwwwwwr",
          "      rwwwwwwr", "      rrrrrrrr", "           r"]),                              # 1,1 a forum
    cell(["", " k", "  k", "  kkkkkkkkkkk", "  keeeeeeeeek", "  keeeeeeeek", "   keeeeeeek", "   kkkkkkkkk",
          "", "    kk   kk", "    kk   kk"]),                                              # 2,1 a shop page
    cell(["", " ggggggggggggg", " gbbbbbbbbbbbg", " gwwwgwwwgwwwg", " ggggggggggggg", " gwwwgwwwgwwwg",
          " ggggggggggggg", " gwwwgwwwgwwwg", " ggggggggggggg"]),                           # 3,1 a query
]


def sprite():
    rows = []
    for row_of_cells in (SPRITE_CELLS[0:4], SPRITE_CELLS[4:8]):
        for y in range(22):
            rows.append("".join(c[y] for c in row_of_cells))
    return rows


def images():
    return {
        "TreeNode3WinExp.gif": pattern([]),
        "TreeNode3WinExp_Plus.gif": pattern(BOX_PLUS),
        "TreeNode3WinExp_Minus.gif": pattern(BOX_MINUS),
        "TreeV3WqIcon.gif": pattern(DOT),
        "TreeV3WqIcon_Plus.gif": pattern(ARROW),
        "TreeV3WinFolder.gif": pattern(FOLDER),
        "TreeFolder.gif": pattern(FOLDER),
        "Page.gif": pattern(PAGE),
        "TreeIcon.gif": pattern(PAGE),
        "TreeIcon_Bottom.gif": pattern(PAGE),
        "TreeNode2.gif": lines(True, True, True),
        "TreeNodeBottom.gif": lines(True, False, True),
        "TreeVert.gif": lines(True, True, False),
        "TreeVert_Top.gif": lines(False, True, False),
        "TreeVert_Bottom.gif": lines(True, False, False),
    }


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "install", "wwwroot", "v", "images"))
    args = parser.parse_args()
    for name, rows in images().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(gif(rows))
    with open(os.path.join(args.out, "ComponentIcons.png"), "wb") as f:
        f.write(png(sprite()))


if __name__ == "__main__":
    main()
