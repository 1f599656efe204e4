#!/usr/bin/python3
"""Builds the controller-glyph font from glyphs.txt and letters.txt.

Usage: build.py OUTPUT.ttf   (needs fontforge's Python module)
"""
import math
import os
import sys

import fontforge

HERE = os.path.dirname(os.path.abspath(__file__))
EM, ASCENT, DESCENT = 1000, 800, 200
# Every glyph sits in one square cell: x 0..1000, y -150..850.
CELL_BOTTOM, CELL_TOP = -150, 850
STROKE = 70


def read_letters():
    letters, name, rows = {}, None, []
    for line in open(os.path.join(HERE, "letters.txt"), encoding="utf-8"):
        line = line.rstrip("\n")
        if not line or line.startswith("# "):
            continue
        if len(line) == 1:
            if name is not None:
                letters[name] = rows
            name, rows = line, []
        else:
            rows.append(line)
    if name is not None:
        letters[name] = rows
    for k, v in letters.items():
        assert len(v) == 7 and all(len(r) == 5 for r in v), k
    return letters


def expand(first, last):
    a, b = int(first, 16), int(last, 16)
    return list(range(a, b + 1))


def read_glyphs():
    out = []
    for line in open(os.path.join(HERE, "glyphs.txt"), encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        code, frame = parts[0], parts[1]
        label = parts[2] if len(parts) > 2 else ""
        if ".." in code:
            codes = expand(*code.split(".."))
            lo, hi = label.split("..")
            labels = [chr(c) for c in range(ord(lo), ord(hi) + 1)] if len(lo) == 1 else None
            if labels is None:  # F1..F12
                prefix = lo.rstrip("0123456789")
                n0, n1 = int(lo[len(prefix):]), int(hi[len(prefix):])
                labels = [prefix + str(n) for n in range(n0, n1 + 1)]
            assert len(labels) == len(codes), line
            out += [(c, frame, l) for c, l in zip(codes, labels)]
        else:
            out.append((int(code, 16), frame, label))
    return out


class Drawing:
    """Contours for one glyph; overlaps are merged at the end."""

    def __init__(self, glyph):
        self.pen = glyph.glyphPen()

    def poly(self, pts, clockwise=True):
        if not clockwise:
            pts = list(reversed(pts))
        self.pen.moveTo(pts[0])
        for p in pts[1:]:
            self.pen.lineTo(p)
        self.pen.closePath()

    def rect(self, x0, y0, x1, y1, clockwise=True):
        self.poly([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], clockwise)

    def rounded(self, x0, y0, x1, y1, r, clockwise=True, steps=8):
        r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
        pts = []
        for cx, cy, a0 in ((x0 + r, y0 + r, 270), (x0 + r, y1 - r, 180), (x1 - r, y1 - r, 90), (x1 - r, y0 + r, 0)):
            for i in range(steps + 1):
                a = math.radians(a0 - 90 * i / steps)
                pts.append((round(cx + r * math.cos(a)), round(cy + r * math.sin(a))))
        self.poly(pts, clockwise)

    def ring(self, x0, y0, x1, y1, r):
        self.rounded(x0, y0, x1, y1, r, True)
        self.rounded(x0 + STROKE, y0 + STROKE, x1 - STROKE, y1 - STROKE, max(0, r - STROKE), False)


def draw_label(d, letters, text, box):
    """Pixel letters centred in box (x0, y0, x1, y1), as large as fit."""
    if not text:
        return
    x0, y0, x1, y1 = box
    cols = 6 * len(text) - 1
    px = min((x1 - x0) / cols, (y1 - y0) / 7, 90)
    w, h = cols * px, 7 * px
    left, bottom = x0 + ((x1 - x0) - w) / 2, y0 + ((y1 - y0) - h) / 2
    for i, ch in enumerate(text):
        rows = letters[ch]
        for r, row in enumerate(rows):
            for c, bit in enumerate(row):
                if bit == "#":
                    gx = left + (6 * i + c) * px
                    gy = bottom + (6 - r) * px
                    d.rect(round(gx), round(gy), round(gx + px), round(gy + px))


def draw(glyph, frame, label, letters):
    d = Drawing(glyph)
    b, t = CELL_BOTTOM + 60, CELL_TOP - 60
    inner = (190, b + 170, 810, t - 170)
    if frame == "plain":
        draw_label(d, letters, label, (80, -50, 920, 750))
    elif frame in ("key", "wide"):
        d.ring(40, b, 960, t, 120)
        draw_label(d, letters, label, (170, b + 150, 830, t - 150) if frame == "key" or len(label) < 3 else (120, b + 200, 880, t - 200))
    elif frame == "button":
        d.ring(60, b + 20, 940, t - 20, 440)
        draw_label(d, letters, label, inner)
    elif frame == "stick":
        d.ring(40, b, 960, t, 460)
        d.ring(150, b + 110, 850, t - 110, 350)
        draw_label(d, letters, label, (260, b + 240, 740, t - 240))
    elif frame == "pill":
        d.ring(20, b + 140, 980, t - 140, 300)
        draw_label(d, letters, label, (130, b + 250, 870, t - 250))
    elif frame == "shoulder":
        d.ring(40, b + 120, 960, t - 60, 260)
        draw_label(d, letters, label, (160, b + 240, 840, t - 180))
    elif frame == "trigger":
        d.ring(140, b, 860, t, 300)
        draw_label(d, letters, label, (230, b + 160, 770, t - 220))
    elif frame == "pad":
        d.ring(40, b + 100, 960, t - 100, 80)
        draw_label(d, letters, label, inner)
    elif frame.startswith("dpad"):
        arm, lo, hi = 300, 350, 650
        cx, cy = 500, (b + t) / 2
        outline = [(lo, b), (lo, cy - 150), (60, cy - 150), (60, cy + 150), (lo, cy + 150), (lo, t), (hi, t),
                   (hi, cy + 150), (940, cy + 150), (940, cy - 150), (hi, cy - 150), (hi, b)]
        d.poly(outline)
        hole = [(lo + STROKE, b + STROKE), (lo + STROKE, cy - 150 + STROKE), (60 + STROKE, cy - 150 + STROKE), (60 + STROKE, cy + 150 - STROKE),
                (lo + STROKE, cy + 150 - STROKE), (lo + STROKE, t - STROKE), (hi - STROKE, t - STROKE), (hi - STROKE, cy + 150 - STROKE),
                (940 - STROKE, cy + 150 - STROKE), (940 - STROKE, cy - 150 + STROKE), (hi - STROKE, cy - 150 + STROKE), (hi - STROKE, b + STROKE)]
        d.poly(hole, clockwise=False)
        side = frame[5:]
        fills = {"up": (lo, cy + 150, hi, t), "down": (lo, b, hi, cy - 150), "left": (60, cy - 150, lo, cy + 150),
                 "right": (hi, cy - 150, 940, cy + 150)}
        for s, r in fills.items():
            if side in ("", s) and side != "":
                d.rect(*[round(v) for v in r])
        if side == "":
            d.rect(lo, round(cy - 150), hi, round(cy + 150))
    else:
        raise SystemExit("unknown frame " + frame)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    letters = read_letters()
    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = EM
    font.ascent, font.descent = ASCENT, DESCENT
    font.fontname = "promptfont"
    font.familyname = "promptfont"
    font.fullname = "promptfont"
    font.weight = "Regular"
    font.os2_weight = 400
    font.copyright = "Drawn for this project."
    font.version = "1.0"
    font.os2_winascent, font.os2_windescent = 900, 200
    font.hhea_ascent, font.hhea_descent = 900, -200
    space = font.createChar(0x20, "space")
    space.width = 500
    seen = set()
    for code, frame, label in read_glyphs():
        g = font.createChar(code)
        g.clear()
        draw(g, frame, label, letters)
        g.removeOverlap()
        g.correctDirection()
        g.width = 1000 if frame != "plain" else 700
        seen.add(code)
    out = sys.argv[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp.ttf"
    font.generate(tmp)
    os.replace(tmp, out)
    print("promptfont: %d glyphs" % len(seen))


if __name__ == "__main__":
    main()
