#!/usr/bin/python3
"""Draws the window artwork of Veyra OFFLINE into resources/.

Every picture the forms and widgets load by resource path is drawn here at the
size its form shows it, in one consistent flat style on the window's greys
(#3b3c41 frame, #4e5058 pages, rgb(140,140,140) buttons, #fab93a accent).

Usage: make_artwork.py [--out RESOURCES_DIR] [--sheet CONTACT_SHEET.png]
Shapes are drawn at four times their size and reduced, for smooth edges.
"""
import argparse
import os

from PIL import Image, ImageDraw, ImageFont

SS = 4  # supersampling factor

FRAME = (59, 60, 65)
PAGE = (78, 80, 88)
BUTTON = (140, 140, 140)
LIGHT = (200, 202, 205)
ACCENT = (250, 185, 58)
WHITE = (255, 255, 255)
TEAL = (92, 169, 159)

FONT_DIR = "/usr/share/fonts/truetype"
BOLD = [FONT_DIR + "/liberation2/LiberationSans-Bold.ttf", FONT_DIR + "/dejavu/DejaVuSans-Bold.ttf"]
REGULAR = [FONT_DIR + "/liberation2/LiberationSans-Regular.ttf", FONT_DIR + "/dejavu/DejaVuSans.ttf"]
MAKER = "Zelvora"
AMPLIFIER = "Kelora"
STIMULATOR = "Tessarin"

# Electrode marker geometry of the Placement tab (x, y of a 22 x 22 marker in the
# 480 x 540 widget that the 490 x 530 picture is stretched over).
PLACEMENT = {
    "Fp1": (207, 129), "Fpz": (256, 121), "Fp2": (307, 129), "AF7": (161, 151), "AF3": (199, 152),
    "AF4": (317, 153), "AF8": (352, 147), "F7": (131, 179), "F3": (187, 187), "Fz": (257, 193),
    "F4": (328, 189), "F8": (386, 179), "FC5": (143, 224), "FC1": (220, 227), "FC2": (295, 227),
    "FC6": (370, 224), "T7": (102, 265), "C3": (178, 263), "C1": (218, 265), "Cz": (256, 265),
    "C2": (299, 264), "C4": (337, 264), "T8": (416, 265), "CP5": (144, 305), "CP1": (220, 301),
    "CP2": (294, 301), "CP6": (370, 304), "P7": (131, 349), "P3": (188, 339), "Pz": (255, 336),
    "P4": (328, 339), "P8": (386, 349), "PO7": (165, 380), "PO3": (199, 375), "PO4": (319, 376),
    "PO8": (351, 380), "O1": (207, 401), "Oz": (256, 407), "O2": (308, 401),
    "EOG1": (365, 65), "EOG2": (402, 66), "ECG": (19, 46), "EXT": (19, 88),
}
PLACEMENT_SIZE = 22
CAP_SIZE = (490, 530)
WIDGET_SIZE = (480, 540)
EXTRA_INPUTS = ("EOG1", "EOG2", "ECG", "EXT")


def font(paths, size):
    for p in paths:
        if os.path.exists(p):
            return ImageFont.truetype(p, int(round(size)))
    return ImageFont.load_default()


def canvas(w, h, bg=(0, 0, 0, 0)):
    img = Image.new("RGBA", (w * SS, h * SS), bg)
    return img, ImageDraw.Draw(img)


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def s(v):
    """Scales a number, a box or a list of points to the supersampled canvas."""
    if isinstance(v, (tuple, list)):
        return [s(x) for x in v] if isinstance(v, list) else tuple(s(x) for x in v)
    return v * SS


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


# --- playback buttons, 34 x 34 ------------------------------------------------

def playback(kind):
    w = h = 34
    img, d = canvas(w, h)
    d.ellipse(s((1, 1, 33, 33)), fill=rgba(FRAME), outline=rgba(LIGHT), width=round(s(2)))
    c = rgba(WHITE)
    cy = 17
    if kind == "Play":
        d.polygon(s([(13, 9), (13, 25), (26, 17)]), fill=c)
    elif kind == "Stop":
        d.rectangle(s((11, 11, 23, 23)), fill=c)
    elif kind == "Rewind":
        for x0 in (17, 25):
            d.polygon(s([(x0, cy - 7), (x0, cy + 7), (x0 - 8, cy)]), fill=c)
    elif kind == "FForward":
        for x0 in (9, 17):
            d.polygon(s([(x0, cy - 7), (x0, cy + 7), (x0 + 8, cy)]), fill=c)
    elif kind == "Previous":
        d.rectangle(s((10, 10, 12, 24)), fill=c)
        d.polygon(s([(24, 10), (24, 24), (13, 17)]), fill=c)
    elif kind == "Next":
        d.polygon(s([(10, 10), (10, 24), (21, 17)]), fill=c)
        d.rectangle(s((22, 10, 24, 24)), fill=c)
    return finish(img, w, h)


# --- zoom glasses, 23 x 23 ----------------------------------------------------

def zoom(sign, disabled):
    w = h = 23
    img, d = canvas(w, h)
    lens = (225, 226, 228) if disabled else (190, 192, 196)
    ring = (170, 171, 174) if disabled else (215, 216, 219)
    d.line(s([(14.5, 14.5), (21, 21)]), fill=rgba(ring), width=round(s(3.2)))
    d.ellipse(s((1.5, 1.5, 16.5, 16.5)), fill=rgba(lens, 110 if disabled else 90), outline=rgba(ring), width=round(s(2)))
    glyph = rgba((235, 236, 238) if disabled else WHITE)
    d.rectangle(s((5, 8.1, 13, 9.9)), fill=glyph)
    if sign == "+":
        d.rectangle(s((8.1, 5, 9.9, 13)), fill=glyph)
    return finish(img, w, h)


# --- small glyphs -------------------------------------------------------------

def arrow(up):
    w, h = 10, 7
    img, d = canvas(w, h)
    pts = [(1, 6), (9, 6), (5, 1)] if up else [(1, 1), (9, 1), (5, 6)]
    d.polygon(s(pts), fill=rgba((40, 40, 42)))
    return finish(img, w, h)


def tick(checked):
    w = h = 23
    img, d = canvas(w, h)
    d.rounded_rectangle(s((2, 2, 21, 21)), radius=round(s(4)), fill=rgba(WHITE), outline=rgba(BUTTON), width=round(s(2)))
    if checked:
        d.rounded_rectangle(s((4, 4, 19, 19)), radius=round(s(3)), fill=rgba(ACCENT))
        d.line(s([(7, 11.5), (10.2, 15), (16.5, 7.5)]), fill=rgba(WHITE), width=round(s(2.6)), joint="curve")
    return finish(img, w, h)


def handle():
    w = h = 25
    img, d = canvas(w, h)
    d.ellipse(s((2.5, 3.5, 23.5, 24.5)), fill=(0, 0, 0, 70))
    d.ellipse(s((1.5, 1.5, 22.5, 22.5)), fill=rgba(WHITE), outline=rgba(BUTTON), width=round(s(2)))
    d.ellipse(s((7.5, 7.5, 16.5, 16.5)), fill=rgba(ACCENT))
    return finish(img, w, h)


def microvolt():
    w, h = 20, 16
    img, d = canvas(w, h)
    f = font(BOLD, s(12))
    text = "\u00b5V"
    box = d.textbbox((0, 0), text, font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.text(((s(w) - tw) / 2 - box[0], (s(h) - th) / 2 - box[1]), text, font=f, fill=rgba(WHITE))
    return finish(img, w, h)


# --- title strip buttons, 20 x 20 ---------------------------------------------

def window_button(kind):
    w = h = 20
    img, d = canvas(w, h)
    c = rgba(WHITE)
    if kind == "close":
        d.line(s([(5, 5), (15, 15)]), fill=c, width=round(s(2.2)))
        d.line(s([(15, 5), (5, 15)]), fill=c, width=round(s(2.2)))
    elif kind == "minimize":
        d.rectangle(s((4, 13.5, 16, 15.5)), fill=c)
    elif kind == "maximize":
        d.rectangle(s((4, 4, 16, 16)), outline=c, width=round(s(2)))
        d.rectangle(s((4, 4, 16, 6.5)), fill=c)
    elif kind == "maximize2":
        d.rectangle(s((7, 3, 17, 13)), outline=c, width=round(s(1.8)))
        d.rectangle(s((3, 7, 13, 17)), fill=rgba(FRAME), outline=c, width=round(s(1.8)))
        d.rectangle(s((3, 7, 13, 9)), fill=c)
    return finish(img, w, h)


# --- maker's marks ------------------------------------------------------------

def emblem(size, fg, bg):
    """The maker's square emblem: a rounded tile with the initials ZV."""
    img, d = canvas(size, size)
    if bg is not None:
        d.rounded_rectangle(s((0, 0, size - 1, size - 1)), radius=round(s(size * 0.2)), fill=rgba(bg))
    f = font(BOLD, s(size * 0.5))
    box = d.textbbox((0, 0), "ZV", font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.text(((s(size) - tw) / 2 - box[0], (s(size) - th) / 2 - box[1]), "ZV", font=f, fill=rgba(fg))
    d.rectangle(s((size * 0.2, size * 0.78, size * 0.8, size * 0.83)), fill=rgba(ACCENT))
    return finish(img, size, size)


def word_mark(w, h, text, fg, sub=None, bg=None):
    img, d = canvas(w, h, rgba(bg) if bg else (0, 0, 0, 0))
    size = h * (0.55 if sub else 0.7)
    f = font(BOLD, s(size))
    while d.textbbox((0, 0), text, font=f)[2] > s(w - 8) and size > 6:
        size -= 1
        f = font(BOLD, s(size))
    box = d.textbbox((0, 0), text, font=f)
    tw, th = box[2] - box[0], box[3] - box[1]
    top = (s(h) - th) / 2 - box[1] if not sub else s(h * 0.12) - box[1]
    d.text(((s(w) - tw) / 2 - box[0], top), text, font=f, fill=rgba(fg))
    underline_y = top + box[3] + s(2)
    d.rectangle(((s(w) - tw) / 2, underline_y, (s(w) - tw) / 2 + tw * 0.3, underline_y + s(2)), fill=rgba(ACCENT))
    if sub:
        fs = font(REGULAR, s(h * 0.2))
        sb = d.textbbox((0, 0), sub, font=fs)
        d.text(((s(w) - (sb[2] - sb[0])) / 2 - sb[0], s(h) - (sb[3] - sb[1]) - s(3) - sb[1]), sub, font=fs,
               fill=rgba(LIGHT))
    return finish(img, w, h)


def device_picture(w, h, name, kind):
    """Amplifier or stimulator: a small device drawing beside its line name."""
    img, d = canvas(w, h)
    # device body
    d.rounded_rectangle(s((4, 8, 64, 44)), radius=round(s(7)), fill=rgba((230, 231, 233)), outline=rgba(BUTTON),
                        width=round(s(1.5)))
    d.rounded_rectangle(s((10, 14, 40, 26)), radius=round(s(2)), fill=rgba(FRAME))
    if kind == "amplifier":
        for i in range(8):
            x = 10 + i * 6.5
            d.ellipse(s((x, 32, x + 4, 36)), fill=rgba(FRAME))
        d.ellipse(s((50, 14, 58, 22)), fill=rgba(TEAL))
    else:
        for i in range(4):
            x = 12 + i * 10
            d.ellipse(s((x, 31, x + 6, 37)), fill=rgba((174, 104, 159)))
        d.ellipse(s((50, 14, 58, 22)), fill=rgba(ACCENT))
    # signal trace on the display
    pts = [(11 + i * 1.5, 20 + (3 if i % 4 == 1 else -3 if i % 4 == 3 else 0)) for i in range(20)]
    d.line(s(pts), fill=rgba(ACCENT if kind == "stimulator" else TEAL), width=round(s(1)))
    f = font(BOLD, s(24))
    d.text(s((76, 7)), name, font=f, fill=rgba(WHITE))
    fs = font(REGULAR, s(10))
    sub = "EEG amplifier" if kind == "amplifier" else "tCS stimulator"
    d.text(s((78, 34)), MAKER + " \u00b7 " + sub, font=fs, fill=rgba(LIGHT))
    return finish(img, w, h)


# --- colour bar, 16 x 432 -----------------------------------------------------

BAR_STOPS = [
    (0.00, (0, 0, 110)),      # dark blue
    (0.14, (0, 40, 255)),     # blue
    (0.32, (0, 230, 255)),    # cyan
    (0.50, (170, 255, 70)),   # green-yellow
    (0.64, (255, 240, 0)),    # yellow
    (0.78, (255, 140, 0)),    # orange
    (0.90, (230, 20, 0)),     # red
    (1.00, (120, 0, 0)),      # dark red
]


def bar_colour(t):
    for (t0, c0), (t1, c1) in zip(BAR_STOPS, BAR_STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(round(a + (b - a) * f) for a, b in zip(c0, c1))
    return BAR_STOPS[-1][1]


def colour_bar():
    w, h = 16, 432
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        c = bar_colour(1.0 - y / (h - 1))  # bottom is 0
        for x in range(w):
            shade = 0.62 if x < 2 else 0.8 if x < 4 else 1.0
            px[x, y] = tuple(round(v * shade) for v in c) + (255,)
    return img


# --- head picture, 490 x 530 --------------------------------------------------

def marker_centre(table, size, name):
    x, y = table[name]
    cx, cy = x + size / 2.0, y + size / 2.0
    return cx * CAP_SIZE[0] / WIDGET_SIZE[0], cy * CAP_SIZE[1] / WIDGET_SIZE[1]


def site_centres():
    """Picture centre and radius of each site: under the Placement tab's marker."""
    return {name: (marker_centre(PLACEMENT, PLACEMENT_SIZE, name), SITE_RADIUS) for name in PLACEMENT}


SITE_RADIUS = 13.0
SITE_FILL = (226, 228, 231)
SITE_RIM = (150, 152, 156)


def cap():
    w, h = CAP_SIZE
    img, d = canvas(w, h)
    sx, sy = w / WIDGET_SIZE[0], h / WIDGET_SIZE[1]
    cx, cy = 267 * sx, 272 * sy
    rx, ry = 188 * sx, 198 * sy
    skin = (196, 199, 204)
    capc = (112, 115, 124)
    # ears and nose first, then the head over them
    for side in (-1, 1):
        ex = cx + side * (rx + 2)
        d.ellipse(s((ex - 16, cy - 40, ex + 16, cy + 40)), fill=rgba(skin), outline=rgba(FRAME), width=round(s(3)))
    d.polygon(s([(cx - 26, cy - ry + 12), (cx, cy - ry - 34), (cx + 26, cy - ry + 12)]), fill=rgba(skin),
              outline=rgba(FRAME))
    d.line(s([(cx - 26, cy - ry + 12), (cx, cy - ry - 34), (cx + 26, cy - ry + 12)]), fill=rgba(FRAME),
           width=round(s(3)))
    d.ellipse(s((cx - rx, cy - ry, cx + rx, cy + ry)), fill=rgba(skin), outline=rgba(FRAME), width=round(s(4)))
    # the cap: fabric over the skull with the 10-10 grid lines
    d.ellipse(s((cx - rx + 10, cy - ry + 10, cx + rx - 10, cy + ry - 10)), fill=rgba(capc))
    grid = rgba((140, 143, 151))
    for k in (0.35, 0.7):
        d.ellipse(s((cx - rx * k, cy - ry * k, cx + rx * k, cy + ry * k)), outline=grid, width=round(s(2)))
    d.line(s([(cx, cy - ry + 10), (cx, cy + ry - 10)]), fill=grid, width=round(s(2)))
    d.line(s([(cx - rx + 10, cy), (cx + rx - 10, cy)]), fill=grid, width=round(s(2)))
    # electrode sites
    for name, ((x, y), r) in site_centres().items():
        if name in EXTRA_INPUTS:
            d.rounded_rectangle(s((x - r - 3, y - r - 3, x + r + 3, y + r + 3)), radius=round(s(5)), fill=rgba(FRAME))
        d.ellipse(s((x - r, y - r, x + r, y + r)), fill=rgba(SITE_FILL), outline=rgba(SITE_RIM), width=round(s(2)))
    return finish(img, w, h)


# --- slider pictures (SVG, user units fix the thumb sizes) --------------------

def quad(p0, c, p1, steps=6):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * c[0] + t * t * p1[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * c[1] + t * t * p1[1])
            for t in (i / steps for i in range(1, steps + 1))]


def thumb_outline(mirrored):
    """Upper thumb: a rounded tab pointing left, its point at the lower left corner."""
    pts = [(0, 38), (14, 4)] + quad((14, 4), (15.5, 1), (19, 1)) + [(59, 1)] + quad((59, 1), (64, 1), (64, 6))
    pts += [(64, 29)] + quad((64, 29), (64, 34), (59, 34)) + [(10, 34)]
    if mirrored:
        pts = [(x, 38 - y) for x, y in pts]
    return pts


def thumb_svg(mirrored):
    pts = thumb_outline(mirrored)
    path = "M" + " L".join("%.2f %.2f" % p for p in pts) + " Z"
    shadow = "translate(1 %d)" % (-2 if mirrored else 2)
    grip_y = 20 if mirrored else 15
    y1, y2 = ("1", "0") if mirrored else ("0", "1")
    return """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="65" height="38" viewBox="0 0 65 38">
  <defs>
    <linearGradient id="tab" x1="0" y1="%s" x2="0" y2="%s">
      <stop offset="0" stop-color="#fcd27e"/>
      <stop offset="1" stop-color="#fab93a"/>
    </linearGradient>
  </defs>
  <path d="%s" fill="#000000" fill-opacity="0.25" transform="%s"/>
  <path d="%s" fill="url(#tab)" stroke="#c98a12" stroke-width="1.5"/>
  <rect x="26" y="%d" width="30" height="3" rx="1.5" fill="#ffffff" fill-opacity="0.8"/>
</svg>
""" % (y1, y2, path, shadow, path, grip_y)


def thumb_preview(mirrored):
    img, d = canvas(65, 38)
    pts = thumb_outline(mirrored)
    dy = -2 if mirrored else 2
    d.polygon(s([(x + 1, y + dy) for x, y in pts]), fill=(0, 0, 0, 64))
    d.polygon(s(pts), fill=rgba(ACCENT), outline=rgba((201, 138, 18)))
    gy = 20 if mirrored else 15
    d.rounded_rectangle(s((26, gy, 56, gy + 3)), radius=round(s(1.5)), fill=(255, 255, 255, 204))
    return finish(img, 65, 38)


GROOVE = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="24" height="382" viewBox="0 0 24 382">
  <defs>
    <linearGradient id="shade" x1="0" y1="0" x2="1" y2="0">
      <stop offset="0" stop-color="#5a5b61"/>
      <stop offset="0.45" stop-color="#b4b6ba"/>
      <stop offset="1" stop-color="#6e7076"/>
    </linearGradient>
  </defs>
  <rect x="1" y="1" width="22" height="380" rx="8" fill="url(#shade)" stroke="#3b3c41" stroke-width="2"/>
  <rect x="9" y="8" width="6" height="366" rx="3" fill="#3b3c41" fill-opacity="0.35"/>
</svg>
"""


def groove_preview():
    img = Image.new("RGBA", (24, 382))
    d = ImageDraw.Draw(img)
    for x in range(24):
        t = x / 23
        c = [int(a + (b - a) * min(1, t / 0.45)) if t < 0.45 else int(b + (e - b) * (t - 0.45) / 0.55)
             for a, b, e in zip((90, 91, 97), (180, 182, 186), (110, 112, 118))]
        d.line((x, 2, x, 379), fill=tuple(c) + (255,))
    d.rounded_rectangle((1, 1, 22, 380), radius=8, outline=rgba(FRAME), width=2)
    d.rounded_rectangle((9, 8, 14, 373), radius=3, fill=(59, 60, 65, 90))
    return img


PREVIEWS = {}


# --- the catalogue ------------------------------------------------------------

def catalogue():
    """Resource path (below the resources folder) -> PIL image or SVG text."""
    out = {}
    for kind in ("Play", "Stop", "Rewind", "Previous", "Next", "FForward"):
        out["icons/images/Offline%s.png" % kind] = playback(kind)
    out["icons/images/zoomin.png"] = zoom("+", False)
    out["icons/images/zoomout.png"] = zoom("-", False)
    out["icons/images/zoomindis.png"] = zoom("+", True)
    out["icons/images/zoomoutdis.png"] = zoom("-", True)
    out["icons/images/uV.png"] = microvolt()
    out["icons/images/down_small.png"] = arrow(False)
    out["icons/images/up_small.png"] = arrow(True)
    out["icons/images/tick.PNG"] = tick(True)
    out["icons/images/tick_out.PNG"] = tick(False)
    out["icons/images/handle.png"] = handle()
    out["icons/images/zvicon Inverted.png"] = emblem(64, FRAME, WHITE)
    out["icons/images/VeyraOffline.ico"] = ("ico", emblem(256, WHITE, FRAME))
    out["icons/images/ZV.ico"] = ("ico", emblem(256, FRAME, ACCENT))
    out["top/images/close.png"] = window_button("close")
    out["top/images/minimize.PNG"] = window_button("minimize")
    out["top/images/maximize.PNG"] = window_button("maximize")
    out["top/images/maximize2.PNG"] = window_button("maximize2")
    out["top/images/bar.png"] = colour_bar()
    out["top/images/Cap.png"] = cap()
    out["top/images/zviconTransparent.png"] = word_mark(100, 46, MAKER, FRAME)
    out["top/images/zviconWhiteTransparent.png"] = word_mark(100, 46, MAKER, WHITE)
    out["top/images/zelvora.png"] = word_mark(100, 46, MAKER, WHITE)
    out["top/images/kelora.png"] = device_picture(275, 50, AMPLIFIER, "amplifier")
    out["top/images/logo_tessarin.png"] = device_picture(275, 50, STIMULATOR, "stimulator")
    out["multislider/images/slider_max.svg"] = thumb_svg(False)
    out["multislider/images/slider_min.svg"] = thumb_svg(True)
    out["multislider/images/groove.svg"] = GROOVE
    PREVIEWS["multislider/images/slider_max.svg"] = thumb_preview(False)
    PREVIEWS["multislider/images/slider_min.svg"] = thumb_preview(True)
    PREVIEWS["multislider/images/groove.svg"] = groove_preview()
    return out


def write_qrc(folder, paths):
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    for p in sorted(paths):
        lines.append("    <file>%s</file>" % p)
    lines += ["</qresource>", "</RCC>", ""]
    with open(os.path.join(folder, "artwork.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines))


def contact_sheet(folder, paths, target):
    cell_w, cell_h = 300, 300
    cols = 6
    rows = (len(paths) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cell_w, rows * cell_h), PAGE)
    d = ImageDraw.Draw(sheet)
    f = font(REGULAR, 12)
    for i, p in enumerate(sorted(paths)):
        x0, y0 = (i % cols) * cell_w, (i // cols) * cell_h
        full = os.path.join(folder, p)
        if p.endswith(".svg"):
            img = PREVIEWS.get(p)
            label = p + " (SVG, preview)"
        else:
            img = Image.open(full).convert("RGBA")
            label = "%s %dx%d" % (p, img.width, img.height)
        if img is not None:
            scale = min(4, max(1, min((cell_w - 20) // img.width, (cell_h - 40) // img.height)))
            if img.height > 200:
                scale = 0.5
            if img.width > cell_w - 20 or img.height > cell_h - 40:
                scale = min((cell_w - 20) / img.width, (cell_h - 40) / img.height)
            shown = img.resize((max(1, int(img.width * scale)), max(1, int(img.height * scale))), Image.NEAREST)
            # a checker ground shows transparency
            ground = Image.new("RGBA", shown.size, (0, 0, 0, 0))
            gd = ImageDraw.Draw(ground)
            for gy in range(0, shown.height, 8):
                for gx in range(0, shown.width, 8):
                    if (gx // 8 + gy // 8) % 2:
                        gd.rectangle((gx, gy, gx + 7, gy + 7), fill=(100, 102, 110, 255))
            sheet.paste(ground, (x0 + 10, y0 + 10), ground)
            sheet.paste(shown, (x0 + 10, y0 + 10), shown)
            d.text((x0 + 10, y0 + 16 + shown.height), label, font=f, fill=WHITE)
        else:
            d.text((x0 + 10, y0 + 10), label, font=f, fill=WHITE)
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    sheet.save(target)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "resources"))
    ap.add_argument("--sheet", default=None, help="also write a contact sheet PNG here")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    items = catalogue()
    for rel, item in items.items():
        path = os.path.join(out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(item, str):
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(item)
        elif isinstance(item, tuple):
            item[1].save(path, format="ICO", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (256, 256)])
        else:
            item.save(path, format="PNG", optimize=True)
    write_qrc(out, items.keys())
    if args.sheet:
        contact_sheet(out, [p for p in items if not p.endswith(".ico")], args.sheet)
    print("wrote %d pictures to %s" % (len(items), out))


if __name__ == "__main__":
    main()
