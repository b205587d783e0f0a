#!/usr/bin/python3
"""Draws the head model's label font (".glf", little-endian) from Liberation Sans Bold.

Layout: a 24-byte header (texture, texWidth, texHeight, firstChar, lastChar,
an unused slot), one record of six float32 (width, height, left, top, right,
bottom) per character 32..127, then the 256 x 256 atlas with two bytes per
texel (luminance, alpha), row 0 first. Every glyph is 36 texels high and 6 to
32 texels wide; glyphs are packed from the top-left corner in rows that start
every 37 texel rows, one empty texel between neighbours. The stored width and
height are the texel sizes divided by 14. Texels are white glyph pixels
(255, 255) or fully transparent (0, 0).

Usage: make_glf_font.py OUT.glf [--png PREVIEW.png]
"""
import argparse
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"
ATLAS = 256
FIRST, LAST = 32, 127
HEIGHT = 36
MIN_WIDTH, MAX_WIDTH = 6, 32
SIZE = 31          # pixel size of the face: ascent 29 and descent 7 fill the 36 rows
ROWS = 7


def glyph_widths(font):
    widths = []
    for code in range(FIRST, LAST + 1):
        advance = font.getlength(chr(code)) if code != 127 else 0.0
        widths.append(max(MIN_WIDTH, min(MAX_WIDTH, int(round(advance)))))
    return widths


def pack(widths):
    """Greedy rows from the top-left corner: (x, y) of every glyph."""
    places = []
    x = y = 0
    for w in widths:
        if x + w > ATLAS:
            x = 0
            y += HEIGHT + 1
        places.append((x, y))
        x += w + 1
    return places


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--png", help="also write the atlas as a picture")
    args = parser.parse_args()

    font = ImageFont.truetype(FONT, SIZE)
    ascent, descent = font.getmetrics()
    widths = glyph_widths(font)
    places = pack(widths)
    rows = places[-1][1] // (HEIGHT + 1) + 1
    if rows != ROWS:
        sys.exit(f"the glyphs fill {rows} rows, not {ROWS}")

    # The atlas is drawn one texel row taller than the last glyph row so the
    # glyphs of that row keep their shape; the file holds its first 256 rows.
    canvas = Image.new("L", (ATLAS, places[-1][1] + HEIGHT), 0)
    top = (HEIGHT - (ascent + descent)) // 2
    for code, w, (x, y) in zip(range(FIRST, LAST + 1), widths, places):
        if code == 127:
            continue
        cell = Image.new("L", (w, HEIGHT), 0)
        draw = ImageDraw.Draw(cell)
        advance = font.getlength(chr(code))
        draw.text(((w - advance) / 2, top), chr(code), font=font, fill=255)
        cell = cell.point(lambda v: 255 if v >= 128 else 0)
        canvas.paste(cell, (x, y))
    atlas = canvas.crop((0, 0, ATLAS, ATLAS))

    out = bytearray()
    out += struct.pack("<6i", 0, ATLAS, ATLAS, FIRST, LAST, 0)
    for w, (x, y) in zip(widths, places):
        out += struct.pack("<6f", w / 14.0, HEIGHT / 14.0, x / ATLAS, y / ATLAS,
                           (x + w) / ATLAS, (y + HEIGHT) / ATLAS)
    pixels = atlas.tobytes()
    texels = bytearray(2 * len(pixels))
    texels[0::2] = pixels
    texels[1::2] = pixels
    out += texels
    with open(args.out, "wb") as f:
        f.write(out)
    if args.png:
        atlas.save(args.png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
