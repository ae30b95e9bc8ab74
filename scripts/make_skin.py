#!/usr/bin/env python3
"""Writes the application's artwork, resources/skin/*.svg, from one set of rules.

One palette, one stroke width (2 px on the 1x pixel grid, lines on whole
pixels so they stay sharp at 100 % and 200 %), one plate radius. The files are
plain SVG Tiny 1.2 (no styles, filters, masks, text or external references) so
Qt's SVG module draws them as rsvg does. Run it after changing a drawing:

    python3 scripts/make_skin.py [output folder]
"""
import math
import os
import sys

# Palette ------------------------------------------------------------------
BG = "#15171c"          # window
BAND = "#1c1f26"        # title band
LINE = "#2a2e37"        # separators
PLATE = "#262a33"       # button, normal
PLATE_HOVER = "#343b48"
RING_HOVER = "#5a9cf0"
ACCENT = "#2f86eb"      # pressed / checked / active
ACCENT_DARK = "#1f6fd1"
PLATE_OFF = "#1d2027"   # disabled
INK = "#e6e9ef"         # pictogram
INK_HOVER = "#ffffff"
INK_OFF = "#575d69"
DANGER = "#e5484d"
DANGER_DARK = "#c23338"
OK_GREEN = "#3ccf6e"
AMBER = "#f0b429"
DIAL = "#8a919e"
TRACK = "#464d5a"      # slider channel
DARK_INK = "#343944"    # pictures on the light rows of the list and grid

STROKE = 2
PLATE_RADIUS = 4
CELL = 24


def svg(w, h, body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n{body}</svg>\n'
    )


def f(v):
    """Short number text."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def line(d, c, w=STROKE, cap="round"):
    return (f'<path d="{d}" fill="none" stroke="{c}" stroke-width="{f(w)}" '
            f'stroke-linecap="{cap}" stroke-linejoin="round"/>\n')


def solid(d, c, outline=True):
    """A filled shape whose corners the stroke rounds off."""
    s = f' stroke="{c}" stroke-width="{STROKE}" stroke-linejoin="round"' if outline else ""
    return f'<path d="{d}" fill="{c}"{s}/>\n'


def rect(x, y, w, h, r, fill="none", stroke=None, sw=STROKE, opacity=None):
    s = f' stroke="{stroke}" stroke-width="{f(sw)}"' if stroke else ""
    o = f' opacity="{f(opacity)}"' if opacity is not None else ""
    return (f'<rect x="{f(x)}" y="{f(y)}" width="{f(w)}" height="{f(h)}" rx="{f(r)}" '
            f'ry="{f(r)}" fill="{fill}"{s}{o}/>\n')


def circle(cx, cy, r, fill="none", stroke=None, sw=STROKE, extra=""):
    s = f' stroke="{stroke}" stroke-width="{f(sw)}"' if stroke else ""
    return f'<circle cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}" fill="{fill}"{s}{extra}/>\n'


def group(dx, dy, body):
    return f'<g transform="translate({f(dx)},{f(dy)})">\n{body}</g>\n'


# Stroke glyphs for the few short labels ("km/h", "mph", "KML", "ZURIZO", …).
# Each glyph is (advance, [polylines]) on a grid where 0 is the baseline and
# negative y goes up; caps are 8 high, lower case 6 (ascenders 9).
GLYPHS = {
    "K": (6, ["M0 -8V0", "M5 -8L1 -4L5 0", "M1.6 -4.4"]),
    "M": (8, ["M0 0V-8L4 -3L8 -8V0"]),
    "L": (5, ["M0 -8V0H5"]),
    "R": (6, ["M0 0V-8H3.5A2.25 2.25 0 0 1 3.5 -3.5H0", "M3 -3.5L5.5 0"]),
    "A": (7, ["M0 0L3.5 -8L7 0", "M1.4 -3H5.6"]),
    "T": (6, ["M0 -8H6", "M3 -8V0"]),
    "I": (0, ["M0 -8V0"]),
    "O": (7, ["M3.5 -8A3.5 4 0 1 1 3.5 0A3.5 4 0 1 1 3.5 -8Z"]),
    "G": (6, ["M6 -7A3.5 4 0 1 0 6 -1V-4H3.5"]),
    "Z": (6, ["M0 -8H6L0 0H6"]),
    "U": (6, ["M0 -8V-3A3 3 0 0 0 6 -3V-8"]),
    "k": (5, ["M0 -9V0", "M4.5 -6L0.5 -2.5", "M1.8 -3.5L5 0"]),
    "m": (8, ["M0 0V-6", "M0 -3.5A2 2.5 0 0 1 4 -3.5V0", "M4 -3.5A2 2.5 0 0 1 8 -3.5V0"]),
    "h": (5, ["M0 -9V0", "M0 -3.5A2.5 2.5 0 0 1 5 -3.5V0"]),
    "p": (5, ["M0 -6V2", "M0 -3A2.5 3 0 1 1 0 -2.9"]),
    "/": (4, ["M4 -9L0 1"]),
}


def text_width(s, gap):
    return sum(GLYPHS[ch][0] for ch in s) + gap * (len(s) - 1)


def label(s, x, baseline, c, gap=2.0, w=STROKE, scale=1.0):
    """Strokes the text s with its left edge at x."""
    out = ""
    for ch in s:
        adv, parts = GLYPHS[ch]
        d = " ".join(parts)
        out += (f'<path transform="translate({f(x)},{f(baseline)}) scale({f(scale)})" d="{d}" '
                f'fill="none" stroke="{c}" stroke-width="{f(w / scale)}" stroke-linecap="round" '
                f'stroke-linejoin="round"/>\n')
        x += (adv + gap) * scale
    return out


# Button strips -------------------------------------------------------------
# Four states, left to right: normal, mouse over (or focus), pressed (or
# checked), disabled. Each state draws a plate and the pictogram in its ink.
STATES = [
    dict(plate=PLATE, ring=None, ink=INK),
    dict(plate=PLATE_HOVER, ring=RING_HOVER, ink=INK_HOVER),
    dict(plate=ACCENT, ring=None, ink=INK_HOVER),
    dict(plate=PLATE_OFF, ring=None, ink=INK_OFF),
]
DANGER_STATES = [
    dict(plate=PLATE, ring=None, ink=INK),
    dict(plate=DANGER, ring=None, ink=INK_HOVER),
    dict(plate=DANGER_DARK, ring=None, ink=INK_HOVER),
    dict(plate=PLATE_OFF, ring=None, ink=INK_OFF),
]


def plate(w, h, st):
    out = rect(1, 1, w - 2, h - 2, PLATE_RADIUS, fill=st["plate"])
    if st["ring"]:
        out += rect(1.5, 1.5, w - 3, h - 3, PLATE_RADIUS - 0.5, stroke=st["ring"], sw=1)
    return out


def strip(draw, w=CELL, h=CELL, states=STATES, accent_ink=None):
    """draw(ink) returns the pictogram in one ink colour. accent_ink colours
    the pictogram of the normal and hover states (a button showing 'on')."""
    body = ""
    for i, st in enumerate(states):
        ink = st["ink"]
        if accent_ink and i in (0, 1):
            ink = accent_ink
        body += group(i * w, 0, plate(w, h, st) + draw(ink))
    return svg(4 * w, h, body)


# Pictograms on the 24 x 24 cell, drawn inside 4..20 -------------------------
def p_play(c):
    return solid("M9 6.5L18 12L9 17.5Z", c)


def p_pause(c):
    return rect(7, 6, 3.5, 12, 1, fill=c) + rect(13.5, 6, 3.5, 12, 1, fill=c)


def p_stop(c):
    return rect(7, 7, 10, 10, 1.5, fill=c)


def p_fast(c):
    return solid("M5 7.5L11.5 12L5 16.5Z", c) + solid("M12.5 7.5L19 12L12.5 16.5Z", c)


def p_slow(c):
    # A play mark inside a broken (dashed) ring: slower playback.
    ring = (f'<circle cx="12" cy="12" r="8" fill="none" stroke="{c}" stroke-width="{STROKE}" '
            f'stroke-dasharray="2.6 2.6" stroke-linecap="butt"/>\n')
    return ring + solid("M10 9L15 12L10 15Z", c)


def p_open(c):
    return line("M4 18V6H10L12 8H20V18Z", c) + line("M4 11H20", c)


def p_snapshot(c):
    body = line("M4 8H7.5L9 6H15L16.5 8H20V18H4Z", c)
    return body + circle(12, 12.5, 3, stroke=c)


def p_save(c):
    return line("M12 4V14", c) + line("M8 10L12 14L16 10", c) + line("M5 15V19H19V15", c)


def gear_path(cx, cy, r_out, r_in, teeth):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a0 = i * step - math.pi / 2
        for da, r in ((-0.30, r_in), (-0.16, r_out), (0.16, r_out), (0.30, r_in)):
            a = a0 + da * step * 2
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return "M" + "L".join(f"{f(x)} {f(y)}" for x, y in pts) + "Z"


def p_setting(c):
    return line(gear_path(12, 12, 8.5, 6.2, 8), c) + circle(12, 12, 2.5, stroke=c)


def p_min(c):
    return line("M7 15H17", c)


def p_exit(c):
    return line("M7 7L17 17M17 7L7 17", c)


def p_delete(c):
    return (line("M5 7H19", c) + line("M10 7V5H14V7", c) + line("M7 7L8 19H16L17 7", c)
            + line("M10.5 10.5V15.5M13.5 10.5V15.5", c))


def p_unlock(c):
    return (rect(6, 11, 12, 9, 1.5, stroke=c) + line("M9 11V7.5A3 3 0 0 1 15 7.5V8", c)
            + line("M12 14.5V16.5", c))


def p_gsensor(c):
    return line("M3 12H6L8 7L11 17L14 5L16.5 15L18 12H21", c)


def p_map(c):
    return line("M3 6.5L9 4.5L15 6.5L21 4.5V17.5L15 19.5L9 17.5L3 19.5Z", c) + line(
        "M9 4.5V17.5M15 6.5V19.5", c)


def p_view(size):
    inner = {"large": (14, 10), "medium": (10, 7), "small": (6, 4)}[size]

    def draw(c):
        return rect(3, 5, 18, 14, 2, stroke=c) + rect(5, 7, inner[0], inner[1], 1, fill=c)
    return draw


def p_repair(c):
    # A wrench across a film frame's corner: mend a damaged recording.
    head = "M18.6 5.4A4 4 0 0 0 13.4 10.6L6 18A1.4 1.4 0 0 0 8 20L15.4 12.6A4 4 0 0 0 20.6 7.4L18 10L16 8Z"
    return line(head, c)


def p_kml(c):
    return (line("M3.5 8V16", c) + line("M8 8L4.5 12L8 16", c) + line("M5.6 11.2L4.8 12", c)
        + line("M10 16V8L12.5 12.5L15 8V16", c) + line("M17.5 8V16H21", c))


def p_rotate(c):
    # Two half-turn arrows round an upright mark: turn the picture over.
    return (line("M5 9A7.5 7.5 0 0 1 19 9", c) + line("M16.5 7L19 9.5L21.5 7", c)
            + line("M19 15A7.5 7.5 0 0 1 5 15", c) + line("M2.5 17L5 14.5L7.5 17", c)
            + solid("M12 10L14.5 14H9.5Z", c))


def p_repeat(c):
    return (line("M5 12V10A2 2 0 0 1 7 8H17", c) + line("M15 5.5L17.5 8L15 10.5", c)
            + line("M19 12V14A2 2 0 0 1 17 16H7", c) + line("M9 13.5L6.5 16L9 18.5", c))


def p_repeat_one(c):
    # The same loop; the 'on' picture is told apart by its accent ink.
    return p_repeat(c)


def p_colour(c):
    return circle(12, 12, 7.5, stroke=c) + solid("M12 4.5A7.5 7.5 0 0 1 12 19.5Z", c, outline=False)


def p_reset(c):
    return line("M5 12A7 7 0 1 0 7.05 7.05", c) + line("M6.5 3.5V7.5H10.5", c)


def p_fullscreen(c):
    return line("M4 9V4H9M15 4H20V9M20 15V20H15M9 20H4V15", c)


def p_volume(c):
    return (solid("M4 9.5H7.5L12 6V18L7.5 14.5H4Z", c) + line("M15 9.5A3.5 3.5 0 0 1 15 14.5", c)
            + line("M17.5 7A7 7 0 0 1 17.5 17", c))


# Small pictures ---------------------------------------------------------------
def p_dock16(c):
    # 16 x 16 cell: a small window whose lower edge is snapped to a bar, drawn
    # in whole-pixel 1 px lines so it stays sharp this small.
    return (rect(4.5, 3.5, 7, 6, 1, stroke=c, sw=1) + rect(5, 6, 6, 1, 0, fill=c)
            + rect(3, 11, 10, 2, 0.5, fill=c))


def unit_label(text):
    def draw(c):
        wdt = text_width(text, 1.5)
        return label(text, (40 - wdt) / 2, 12, c, gap=1.5, w=1.5)
    return draw


# Sliders ----------------------------------------------------------------------
def track(width, fill, bg=BG, h=11):
    body = rect(0, 0, width, h, 0, fill=bg) if bg else ""
    body += rect(1, 4, width - 2, 3, 1.5, fill=fill)
    return svg(width, h, body)


def thumb(active):
    ring = INK_HOVER if active else INK
    r = 4.5
    body = circle(5.5, 5.5, r, fill=ACCENT if not active else RING_HOVER, stroke=ring, sw=1.5)
    return svg(11, 11, body)


# Status pictures of the list and grid (on white, light yellow, light red) ----
def lock16(letters=""):
    # Whole-pixel geometry: these are drawn at 16 px on light rows, where any
    # half pixel turns to grey mush.
    body = line("M5 7V5A3 3 0 0 1 11 5V7", DARK_INK)
    body += rect(2, 7, 12, 8, 1.5, fill=DARK_INK)
    white = "#ffffff"
    glyph = {
        # 1-px strokes on pixel centres, letters 5 px high (rows 9..13).
        "M": (5, "M{0} 14V9.5L{1} 12L{2} 9.5V14"),
        "G": (4, "M{3} 9.5H{0}V13.5H{3}V11.5H{1}"),
    }
    if not letters:
        body += rect(7, 9.5, 2, 3.5, 0.5, fill=white)
        return body
    total = sum(glyph[ch][0] for ch in letters) + (len(letters) - 1)
    x = 8 - total // 2 - (total % 2) / 2.0
    x = math.floor(x) if total % 2 == 0 else math.floor(x)
    for ch in letters:
        wdt, tpl = glyph[ch]
        l, r = x + 0.5, x + wdt - 0.5
        mid = x + wdt / 2.0 if ch == "M" else x + 2.5
        d = tpl.format(f(l), f(mid), f(r), f(r))
        body += line(d, white, w=1, cap="square")
        x += wdt + 1
    return body


def damaged16():
    body = rect(2, 4, 12, 9, 1, stroke=DARK_INK)
    body += line("M4.5 11L7 8L9 10", DARK_INK, w=1.5)
    body += line("M10 2L8.5 6.5L11 8.5L9 14", DANGER, w=1.5)
    return body


def states165():
    cells = ["", lock16(), damaged16(), lock16("M"), lock16("G"), lock16("GM"), "", ""]
    return svg(128, 16, "".join(group(16 * i, 0, c) for i, c in enumerate(cells) if c))


# Compass and satellite (GPS panel, on the title band) ------------------------
def rot(px, py, cx, cy, deg):
    a = math.radians(deg)
    x, y = px - cx, py - cy
    return (cx + x * math.cos(a) - y * math.sin(a), cy + x * math.sin(a) + y * math.cos(a))


def compass(deg):
    """The dial with its needle pointing at deg (0 north, clockwise); None
    draws the dial alone (no heading known)."""
    cx = cy = 16
    body = circle(cx, cy, 13, stroke=DIAL, sw=STROKE)
    for a in (90, 180, 270):
        x0, y0 = rot(cx, 5.5, cx, cy, a)
        x1, y1 = rot(cx, 7.5, cx, cy, a)
        body += line(f"M{f(x0)} {f(y0)}L{f(x1)} {f(y1)}", DIAL, w=1.5)
    body += solid("M16 1.5L18 5H14Z", DANGER, outline=False)   # north mark on the rim
    if deg is None:
        return svg(32, 32, body + circle(cx, cy, 2, fill=DIAL))
    tip = [rot(*p, cx, cy, deg) for p in ((16, 6), (19, 16), (13, 16))]
    tail = [rot(*p, cx, cy, deg) for p in ((16, 26), (13, 16), (19, 16))]
    pts = lambda ps: "M" + "L".join(f"{f(x)} {f(y)}" for x, y in ps) + "Z"
    body += f'<path d="{pts(tip)}" fill="{DANGER}" stroke="{DANGER}" stroke-width="1" stroke-linejoin="round"/>\n'
    body += f'<path d="{pts(tail)}" fill="{INK}" stroke="{INK}" stroke-width="1" stroke-linejoin="round"/>\n'
    body += circle(cx, cy, 1.5, fill=BG)
    return svg(32, 32, body)


def satellite(fix):
    ink = INK if fix else INK_OFF
    cx, cy = 19, 13

    def poly(ps):
        return "M" + "L".join(f"{f(x)} {f(y)}" for x, y in ps) + "Z"
    body_pts = [rot(x, y, cx, cy, 45) for x, y in ((16.5, 10), (21.5, 10), (21.5, 16), (16.5, 16))]
    p1 = [rot(x, y, cx, cy, 45) for x, y in ((8, 11), (14, 11), (14, 15), (8, 15))]
    p2 = [rot(x, y, cx, cy, 45) for x, y in ((24, 11), (30, 11), (30, 15), (24, 15))]
    out = f'<path d="{poly(body_pts)}" fill="{ink}" stroke="{ink}" stroke-width="1" stroke-linejoin="round"/>\n'
    for pp in (p1, p2):
        out += f'<path d="{poly(pp)}" fill="{ink}" stroke="{ink}" stroke-width="1" stroke-linejoin="round"/>\n'
    # A dish on the side facing the ground.
    dish_a, dish_b = rot(17, 18.5, cx, cy, 45), rot(21, 18.5, cx, cy, 45)
    out += line(f"M{f(dish_a[0])} {f(dish_a[1])}L{f(dish_b[0])} {f(dish_b[1])}", ink, w=1.5)
    a = rot(14, 13, cx, cy, 45)
    b = rot(16, 13, cx, cy, 45)
    c2 = rot(22, 13, cx, cy, 45)
    d = rot(24, 13, cx, cy, 45)
    out += line(f"M{f(a[0])} {f(a[1])}L{f(b[0])} {f(b[1])}M{f(c2[0])} {f(c2[1])}L{f(d[0])} {f(d[1])}", ink, w=1.5)
    if fix:
        out += line("M5 17A10 10 0 0 1 15 27", OK_GREEN) + line("M5 22A5 5 0 0 1 10 27", OK_GREEN)
    else:
        out += line("M5 20L11 26M11 20L5 26", DANGER)
    return svg(32, 32, out)


# G-sensor graph tile ----------------------------------------------------------
def gsensor_tile():
    w, h, zero = 200, 40, 19
    out = ""
    # 8 px per G (a stored value of 8 is 1 G): faint lines every G, the zero line brighter.
    for k in range(-2, 3):
        y = zero + 8 * k + 0.5
        op = 0.28 if k == 0 else 0.10
        out += f'<path d="M20 {f(y)}H{w}" fill="none" stroke="#ffffff" stroke-width="1" stroke-opacity="{op}"/>\n'
    # One column every 20 px past the axis; the repeated part is columns 20..199.
    for x in range(39, w, 20):
        out += f'<path d="M{x + 0.5} 0V{h}" fill="none" stroke="#ffffff" stroke-width="1" stroke-opacity="0.06"/>\n'
    # The axis (first 20 columns): a rule with a tick per G.
    out += f'<path d="M18.5 0V{h}" fill="none" stroke="{DIAL}" stroke-width="1"/>\n'
    for k in range(-2, 3):
        y = zero + 8 * k + 0.5
        ln = 6 if k == 0 else 3
        out += f'<path d="M{18.5 - ln} {f(y)}H18.5" fill="none" stroke="{DIAL}" stroke-width="1"/>\n'
    return svg(w, h, out)


# Window background, logo and application icon -------------------------------
def background():
    w, h = 1280, 832
    out = rect(0, 0, w, h, 0, fill=BG)
    out += ('<linearGradient id="band" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#22262e"/><stop offset="1" stop-color="{BAND}"/>'
            '</linearGradient>\n')
    out += f'<rect x="0" y="0" width="{w}" height="36" fill="url(#band)"/>\n'
    out += rect(0, 36, w, 1, 0, fill=LINE)
    return svg(w, h, out)


def app_mark(size_hint):
    """The application's mark on a 256 box: a camera lens holding a play mark,
    with the red recording light. size_hint 'small' drops detail for 16 px."""
    out = ('<linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
           '<stop offset="0" stop-color="#2a2f39"/><stop offset="1" stop-color="#12141a"/>'
           '</linearGradient>\n')
    out += '<rect x="8" y="8" width="240" height="240" rx="56" ry="56" fill="url(#tile)"/>\n'
    if size_hint == "small":
        out += circle(128, 136, 72, stroke=ACCENT, sw=32)
        out += solid("M100 88L180 136L100 184Z", INK_HOVER, outline=False)
    else:
        out += circle(128, 136, 74, stroke=ACCENT, sw=20)
        out += circle(128, 136, 52, fill="#0b0d11")
        out += solid("M108 100L166 136L108 172Z", INK_HOVER, outline=False)
    out += circle(206, 50, 18 if size_hint != "small" else 22, fill=DANGER)
    return out


def app_icon():
    return svg(256, 256, app_mark("large"))


def small_icon():
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="16" height="16" viewBox="0 0 256 256">\n{app_mark("small")}</svg>\n'
    )


def logo():
    w, h = 132, 28
    out = '<g transform="translate(2,2) scale(0.09375)">\n' + app_mark("large") + "</g>\n"
    out += label("ZURIZO", 34, 20, INK, gap=2.5, w=2.0, scale=1.5)
    return svg(w, h, out)


# Output -------------------------------------------------------------------------
def files():
    out = {
        "162": strip(p_open),
        "149": strip(p_stop),
        "152": strip(p_pause),
        "153": strip(p_play),
        "160": strip(p_slow),
        "159": strip(p_fast),
        "1005": strip(p_snapshot),
        "154": strip(p_save),
        "161": strip(p_setting),
        "155": strip(p_min),
        "151": strip(p_exit, states=DANGER_STATES),
        "189": strip(p_delete),
        "198": strip(p_unlock),
        "196": strip(p_gsensor),
        "195": strip(p_map),
        "177": strip(p_view("large")),
        "178": strip(p_view("medium")),
        "179": strip(p_view("small")),
        "202": strip(unit_label("km/h"), w=40, h=16),
        "203": strip(unit_label("mph"), w=40, h=16),
        "204": strip(p_repair),
        "224": strip(p_dock16, w=16, h=16),
        "246": strip(p_kml),
        "256": strip(p_rotate),
        "257": strip(p_repeat),
        "258": strip(p_repeat_one, accent_ink=RING_HOVER),
        "273": strip(p_colour),
        "274": strip(p_reset),
        "fullscreen": strip(p_fullscreen),
        "ratio": strip(unit_label("RATIO"), w=40, h=16),
        "volume": strip(p_volume),
        "341": track(640, TRACK),
        "342": track(848, TRACK),
        "343": track(1280, TRACK),
        "344": thumb(False),
        "345": thumb(False),
        "346": thumb(False),
        "190": track(100, TRACK),
        "191": track(100, ACCENT),
        "192": thumb(False),
        "194": thumb(True),
        "165": states165(),
        "200": satellite(True),
        "201": satellite(False),
        "223": gsensor_tile(),
        "148": background(),
        "199": logo(),
        "133": small_icon(),
        "zurizo": app_icon(),
    }
    for i, d in enumerate(("N", "NE", "E", "SE", "S", "SW", "W", "NW")):
        out[str(248 + i)] = compass(45 * i)
    out["compass-none"] = compass(None)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dest = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "skin")
    os.makedirs(dest, exist_ok=True)
    for name, text in files().items():
        with open(os.path.join(dest, name + ".svg"), "w", encoding="utf-8") as fh:
            fh.write(text)


if __name__ == "__main__":
    main()
