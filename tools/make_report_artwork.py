#!/usr/bin/python3
"""Draws the session report pictures and the electrode placement style sheet.

The report's cap is the window's head drawing (tools/make_artwork.py) reduced to the
301 x 325 map block of the report page, and every marker position in electrodes.css is
the same electrode site projected through the same scale, so the markers sit on the
sites of the picture.

Usage: make_report_artwork.py [--out RESOURCES_REPORTS_DIR] [--preview PNG]
"""
import argparse
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_artwork as art  # noqa: E402

MAP_SIZE = (301, 325)
MARKER = 18  # px, the electrodeSize block
HEADER_SIZE = (960, 110)
LOGO_SIZE = 96


def map_sites():
    """Electrode name -> (left, top) of its marker block in the map, in pixels."""
    sx = MAP_SIZE[0] / art.CAP_SIZE[0]
    sy = MAP_SIZE[1] / art.CAP_SIZE[1]
    out = {}
    for name, ((x, y), _r) in art.site_centres().items():
        out[name] = (round(x * sx - MARKER / 2.0), round(y * sy - MARKER / 2.0))
    return out


def cap_picture():
    return art.cap().resize(MAP_SIZE, Image.LANCZOS)


def logo():
    return art.emblem(LOGO_SIZE, art.WHITE, art.FRAME)


def header_banner():
    w, h = HEADER_SIZE
    img, d = art.canvas(w, h, art.rgba(art.FRAME))
    # accent rule along the bottom, a lighter band behind the titles
    d.rectangle(art.s((0, h - 6, w, h)), fill=art.rgba(art.ACCENT))
    d.rectangle(art.s((0, 0, w, h - 6)), fill=art.rgba(art.FRAME))
    d.polygon(art.s([(w * 0.55, 0), (w, 0), (w, h - 6), (w * 0.50, h - 6)]), fill=art.rgba(art.PAGE))
    title = art.font(art.BOLD, art.s(34))
    sub = art.font(art.REGULAR, art.s(16))
    d.text(art.s((28, 22)), art.MAKER, font=title, fill=art.rgba(art.WHITE))
    d.text(art.s((30, 66)), "Veyra \u00b7 EEG and tCS session reports", font=sub, fill=art.rgba(art.LIGHT))
    # a small EEG trace on the right as the report's motif
    pts = []
    for i in range(84):
        x = w * 0.60 + i * 2.3
        y = h * 0.48 + (14 if i % 16 == 4 else -18 if i % 16 == 6 else 3 if i % 4 == 1 else -3 if i % 4 == 3 else 0)
        pts.append((x, y))
    d.line(art.s(pts), fill=art.rgba(art.ACCENT), width=round(art.s(2)))
    return art.finish(img, w, h)


def electrodes_css():
    lines = [
        "/* Electrode markers over the cap picture (images/ZV_Cap.png, %d x %d)." % MAP_SIZE,
        "   Drawn by tools/make_report_artwork.py from the same projection as the picture;",
        "   do not edit by hand. A marker without a rule here stays off the cap. */",
        "",
        ".electrodeMap {",
        "    position: absolute;",
        "    left: 0px;",
        "    top: 0px;",
        "    width: %dpx;" % MAP_SIZE[0],
        "    height: %dpx;" % MAP_SIZE[1],
        "}",
        "",
        ".electrodeSize {",
        "    width: %dpx;" % MARKER,
        "    height: %dpx;" % MARKER,
        "}",
        "",
    ]
    for name, (left, top) in sorted(map_sites().items(), key=lambda kv: kv[0]):
        lines.append("#Map%s { display: block; left: %dpx; top: %dpx; }" % (name, left, top))
    lines.append("")
    return "\n".join(lines)


def preview(out_dir, target):
    """The cap with a marker drawn at every position of the style sheet."""
    img = Image.open(os.path.join(out_dir, "images", "ZV_Cap.png")).convert("RGBA")
    d = ImageDraw.Draw(img)
    for name, (left, top) in map_sites().items():
        d.ellipse((left, top, left + MARKER - 1, top + MARKER - 1), outline=(230, 40, 40, 255), width=2)
    img.save(target)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "resources", "reports"))
    ap.add_argument("--preview", default=None, help="also write the cap with every marker position")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    os.makedirs(os.path.join(out, "css"), exist_ok=True)
    cap_picture().save(os.path.join(out, "images", "ZV_Cap.png"), optimize=True)
    logo().save(os.path.join(out, "images", "ZV_logo.png"), optimize=True)
    header_banner().save(os.path.join(out, "images", "ZV_report_header.png"), optimize=True)
    with open(os.path.join(out, "css", "electrodes.css"), "w", encoding="utf-8", newline="\n") as f:
        f.write(electrodes_css())
    if args.preview:
        preview(out, args.preview)
    print("wrote the report pictures and electrodes.css to %s" % out)


if __name__ == "__main__":
    main()
