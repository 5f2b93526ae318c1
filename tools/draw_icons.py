#!/usr/bin/env python3
"""Draws the bundled fallback symbols (src/ui/design/icons/*.svg).

Every symbol is a 16 x 16 monochrome drawing in black; the application tints it
when it paints it. Filled symbols carry their inner marks as holes (one path,
even-odd), so a tint keeps them readable. Run again after changing a drawing.
"""
import math
import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "ui", "design", "icons")
W = 1.5  # stroke width


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f"{fmt(x)},{fmt(y)}" for x, y in points)


def poly(points):
    """A closed sub-path."""
    return "M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in points) + " Z"


def circle_path(cx, cy, r, n=48):
    return poly([(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)])


def rounded_rect(x, y, w, h, r, n=6):
    points = []
    corners = [(x + w - r, y + r, -90), (x + w - r, y + h - r, 0), (x + r, y + h - r, 90), (x + r, y + r, 180)]
    for cx, cy, start in corners:
        for i in range(n + 1):
            a = math.radians(start + 90 * i / n)
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return poly(points)


def thick(points, width):
    """The outline of a polyline drawn `width` wide, mitred (for holes)."""
    h = width / 2
    left, right = [], []
    for i, (x, y) in enumerate(points):
        dirs = []
        if i > 0:
            px, py = points[i - 1]
            d = math.hypot(x - px, y - py)
            dirs.append(((x - px) / d, (y - py) / d))
        if i < len(points) - 1:
            nx, ny = points[i + 1]
            d = math.hypot(nx - x, ny - y)
            dirs.append(((nx - x) / d, (ny - y) / d))
        if len(dirs) == 1:
            dx, dy = dirs[0]
            ox, oy = -dy * h, dx * h
        else:
            (ax, ay), (bx, by) = dirs
            mx, my = -(ay + by), ax + bx
            m = math.hypot(mx, my)
            mx, my = mx / m, my / m
            scale = h / (mx * -ay + my * ax)
            ox, oy = mx * scale, my * scale
        left.append((x + ox, y + oy))
        right.append((x - ox, y - oy))
    return poly(left + right[::-1])


def cross(cx, cy, size, width):
    """An x as one twelve-cornered outline, for holes."""
    a, h = size / 2, width / 2
    # Corners of the arms, then the notches between them.
    s = h * math.sqrt(2)
    points = []
    for k in range(4):
        ang = math.radians(45 + 90 * k)
        ux, uy = math.cos(ang), math.sin(ang)
        px, py = -uy, ux
        points.append((cx + ux * a - px * h, cy + uy * a - py * h))
        points.append((cx + ux * a + px * h, cy + uy * a + py * h))
        nang = math.radians(90 + 90 * k)
        points.append((cx + math.cos(nang) * s, cy + math.sin(nang) * s))
    return poly(points)


def arc_points(cx, cy, r, start, end, n=24):
    return [(cx + r * math.cos(math.radians(start + (end - start) * i / n)),
             cy + r * math.sin(math.radians(start + (end - start) * i / n))) for i in range(n + 1)]


def svg(*elements):
    body = "\n".join("  " + e for e in elements)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">\n'
            f"{body}\n</svg>\n")


def stroke(d, width=W):
    return (f'<path d="{d}" fill="none" stroke="#000" stroke-width="{fmt(width)}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')


def fill(d):
    return f'<path d="{d}" fill="#000" fill-rule="evenodd"/>'


def circle(cx, cy, r):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="none" stroke="#000" stroke-width="{fmt(W)}"/>'


def dot(cx, cy, r):
    return f'<circle cx="{fmt(cx)}" cy="{fmt(cy)}" r="{fmt(r)}" fill="#000"/>'


def polyline(points, width=W):
    return stroke("M" + " L".join(f"{fmt(x)},{fmt(y)}" for x, y in points), width)


DISC = circle_path(8, 8, 7)
TRIANGLE = [(8, 1.5), (15, 14), (1, 14)]
OCTAGON = [(8 + 7.2 * math.cos(math.radians(22.5 + 45 * i)), 8 + 7.2 * math.sin(math.radians(22.5 + 45 * i)))
           for i in range(8)]
SHIELD = "M8,1.5 L13.5,3.5 V7.5 C13.5,11 11,13.5 8,14.5 C5,13.5 2.5,11 2.5,7.5 V3.5 Z"


def gear(teeth=8, outer=7, inner=5.4, hole=2.2):
    points = []
    for i in range(teeth):
        base = 360 * i / teeth
        for ang, r in ((base - 13, inner), (base - 8, outer), (base + 8, outer), (base + 13, inner)):
            points.append((8 + r * math.cos(math.radians(ang)), 8 + r * math.sin(math.radians(ang))))
    return fill(poly(points) + " " + circle_path(8, 8, hole))


def circled_arrows():
    holes = []
    for start in (200, 20):
        outer = arc_points(8, 8, 4.6, start, start + 130, 12)
        inner = arc_points(8, 8, 3.0, start + 130, start, 12)
        holes.append(poly(outer + inner))
        # The head at the arc's end, pointing along it.
        a = math.radians(start + 130)
        cx, cy = 8 + 3.8 * math.cos(a), 8 + 3.8 * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)
        rx, ry = math.cos(a), math.sin(a)
        holes.append(poly([(cx + rx * 2.2, cy + ry * 2.2), (cx + tx * 2.4, cy + ty * 2.4), (cx - rx * 2.2, cy - ry * 2.2)]))
    return fill(DISC + " " + " ".join(holes))


def star4(cx, cy, r, waist=0.28):
    """A four-pointed star: long points on the axes, a narrow waist between."""
    points = []
    for k in range(8):
        radius = r if k % 2 == 0 else r * waist
        a = math.radians(-90 + 45 * k)
        points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return poly(points)


def exclamation(cx, top, bottom):
    return (poly([(cx - 0.9, top), (cx + 0.9, top), (cx + 0.7, bottom), (cx - 0.7, bottom)]) + " " +
            poly([(cx - 0.9, bottom + 1.3), (cx + 0.9, bottom + 1.3), (cx + 0.9, bottom + 3.0), (cx - 0.9, bottom + 3.0)]))


ICONS = {
    "plus": svg(stroke("M8,3 V13 M3,8 H13")),
    "minus": svg(stroke("M3,8 H13")),
    "xmark": svg(stroke("M4,4 L12,12 M12,4 L4,12")),
    "checkmark": svg(polyline([(3, 8.5), (6.5, 12), (13, 4.5)])),
    "chevron.right": svg(polyline([(6, 3), (11, 8), (6, 13)])),
    "plus.circle": svg(circle(8, 8, 6.5), stroke("M8,5 V11 M5,8 H11")),
    "xmark.circle.fill": svg(fill(DISC + " " + cross(8, 8, 6.4, 1.6))),
    "circle": svg(circle(8, 8, 6.5)),
    "checkmark.circle.fill": svg(fill(DISC + " " + thick([(4.6, 8.2), (7, 10.6), (11.4, 5.6)], 1.7))),
    "arrow.down.circle": svg(circle(8, 8, 6.5), stroke("M8,4.5 V11.5 M5,8.5 L8,11.5 L11,8.5")),
    "arrow.down.circle.fill": svg(fill(DISC + " " + poly([(7.1, 3.8), (8.9, 3.8), (8.9, 8.4), (11.2, 8.4), (8, 12),
                                                          (4.8, 8.4), (7.1, 8.4)]))),
    "pause.circle": svg(circle(8, 8, 6.5), stroke("M6.5,5.5 V10.5 M9.5,5.5 V10.5")),
    "pause.circle.fill": svg(fill(DISC + " " + poly([(5.4, 4.8), (7.2, 4.8), (7.2, 11.2), (5.4, 11.2)]) + " " +
                                  poly([(8.8, 4.8), (10.6, 4.8), (10.6, 11.2), (8.8, 11.2)]))),
    "pause.fill": svg(fill(poly([(3.5, 2.5), (6.5, 2.5), (6.5, 13.5), (3.5, 13.5)]) + " " +
                           poly([(9.5, 2.5), (12.5, 2.5), (12.5, 13.5), (9.5, 13.5)]))),
    "play.fill": svg(fill(poly([(4, 2), (13.5, 8), (4, 14)]))),
    "play.circle": svg(circle(8, 8, 6.5), fill(poly([(6.4, 5), (11, 8), (6.4, 11)]))),
    "play.rectangle.fill": svg(fill(rounded_rect(1, 3, 14, 10, 2) + " " + poly([(6.5, 5.5), (10.5, 8), (6.5, 10.5)]))),
    "play.tv": svg(stroke("M2.75,2.75 H13.25 V11.25 H2.75 Z M5,14 H11"), fill(poly([(6.8, 5), (10, 7), (6.8, 9)]))),
    "arrow.clockwise": svg(polyline(arc_points(8, 8.5, 5.5, -60, 230)), fill(poly([(9.5, 1.2), (13.6, 3.4), (10, 6.3)]))),
    "arrow.triangle.2.circlepath.circle.fill": svg(circled_arrows()),
    "exclamationmark.triangle.fill": svg(fill(poly(TRIANGLE) + " " + exclamation(8, 5.5, 9.8))),
    "exclamationmark.octagon.fill": svg(fill(poly(OCTAGON) + " " + exclamation(8, 3.8, 8.6))),
    "doc.on.doc": svg(stroke("M5.75,4.75 H12.25 V14.25 H5.75 Z M3.75,11.25 V1.75 H10.25")),
    "square.on.square": svg(stroke("M5.75,5.75 H14.25 V14.25 H5.75 Z M3.5,10.25 H1.75 V1.75 H10.25 V3.5")),
    "doc.on.clipboard": svg(stroke("M5,2.75 H3.25 V14.25 H12.75 V2.75 H11"), fill(rounded_rect(5.5, 1.25, 5, 3, 0.8)),
                            stroke("M5.5,8 H10.5 M5.5,11 H9")),
    "arrow.up.right": svg(stroke("M4.5,11.5 L11.5,4.5 M6,4.5 H11.5 V10")),
    "arrow.up.right.square": svg(stroke("M2.75,2.75 H13.25 V13.25 H2.75 Z M6,10 L10.5,5.5 M7,5.5 H10.5 V9")),
    "arrow.left.to.line": svg(stroke("M2.5,3 V13 M14,8 H5 M8.5,4.5 L5,8 L8.5,11.5")),
    "arrow.right.to.line": svg(stroke("M13.5,3 V13 M2,8 H11 M7.5,4.5 L11,8 L7.5,11.5")),
    "arrow.down.right.and.arrow.up.left": svg(stroke("M9.5,9.5 L13.5,13.5 M13.5,9.5 V13.5 H9.5 "
                                                    "M6.5,6.5 L2.5,2.5 M2.5,6.5 V2.5 H6.5")),
    "books.vertical": svg(stroke("M2.25,2.75 H5.25 V13.75 H2.25 Z M6.75,4.75 H9.25 V13.75 H6.75 Z "
                                 "M10.2,3.9 L12.6,3.3 L14.6,13.2 L12.2,13.8 Z")),
    "tray": svg(stroke("M1.75,9.25 L3.5,3.25 H12.5 L14.25,9.25 V13.25 H1.75 Z M1.75,9.25 H5.25 L6.25,10.75 H9.75 "
                       "L10.75,9.25 H14.25")),
    "tray.full": svg(stroke("M1.75,9.25 V13.25 H14.25 V9.25 M1.75,9.25 H5.25 L6.25,10.75 H9.75 L10.75,9.25 H14.25 "
                            "M4,2.75 H12 M4,5.25 H12 M4,7.5 H12")),
    "gear": svg(gear()),
    "gearshape": svg(gear(teeth=6, outer=7.2, inner=5.6, hole=2.4)),
    "waveform": svg(stroke("M2,7 V9 M4.5,5 V11 M7,2.5 V13.5 M9.5,4.5 V11.5 M12,6 V10 M14.5,7.25 V8.75")),
    "music.note.list": svg(stroke("M1.75,3.25 H8 M1.75,6.25 H8 M1.75,9.25 H6 M12.25,11.5 V2.5 L14.5,3.5"),
                           dot(10.6, 11.7, 1.9)),
    "film": svg(fill(rounded_rect(2, 1.5, 12, 13, 1.5) + " " + poly([(5, 3), (11, 3), (11, 13), (5, 13)]) + " " +
                     " ".join(poly([(x, y), (x + 1.4, y), (x + 1.4, y + 1.4), (x, y + 1.4)])
                              for x in (2.9, 11.7) for y in (3, 6.1, 9.2, 12.3 - 0.1)))),
    "folder": svg(stroke("M1.75,3.25 H6 L7.5,4.75 H14.25 V13.25 H1.75 Z M1.75,6.75 H14.25")),
    "trash": svg(stroke("M2,4 H14 M6,4 V2.25 H10 V4 M3.5,4 L4.5,14.25 H11.5 L12.5,4 M6.5,6.5 V11.75 M9.5,6.5 V11.75")),
    "sparkles": svg(fill(star4(6.5, 9.5, 5.5) + " " + star4(12.3, 3.7, 2.8) + " " + star4(12.6, 12.6, 2.2))),
    "scissors": svg(circle(4.5, 12, 2.25), circle(11.5, 12, 2.25), stroke("M6.1,10.4 L12.5,1.5 M9.9,10.4 L3.5,1.5")),
    "link": svg(stroke("M7,9 L9,7 M6.2,6.1 L4.6,7.7 A2.5,2.5 0 0 0 8.2,11.3 L9.9,9.8 "
                       "M9.8,9.9 L11.4,8.3 A2.5,2.5 0 0 0 7.8,4.7 L6.1,6.2")),
    "magnifyingglass": svg(circle(6.75, 6.75, 4.5), stroke("M10.2,10.2 L14,14")),
    "clock": svg(circle(8, 8, 6.5), stroke("M8,4.25 V8 L10.5,9.5")),
    "bolt.fill": svg(fill(poly([(9.5, 1), (3, 9), (7.5, 9), (6.5, 15), (13, 7), (8.5, 7)]))),
    "captions.bubble": svg(stroke("M2.75,2.75 H13.25 V10.25 H8 L5,13 V10.25 H2.75 Z M5,5.5 H11 M5,7.75 H9")),
    "captions.bubble.fill": svg(fill(poly([(2, 2), (14, 2), (14, 11), (8.3, 11), (4.5, 14.5), (4.5, 11), (2, 11)]) +
                                     " " + poly([(4.5, 4.6), (11.5, 4.6), (11.5, 6), (4.5, 6)]) + " " +
                                     poly([(4.5, 7.4), (9.5, 7.4), (9.5, 8.8), (4.5, 8.8)]))),
    "shield.checkered": svg(stroke(SHIELD), fill(poly([(8, 3.2), (8, 8), (3.9, 8), (3.9, 4.5)]) + " " +
                                                 "M8,8 H12.1 C11.9,10.5 10.2,12.3 8,13 Z")),
    "shield": svg(stroke(SHIELD)),
    "shield.slash": svg(stroke(SHIELD), stroke("M2,2 L14,14")),
    "lock.shield": svg(stroke(SHIELD), stroke("M6.6,7.5 V6.3 A1.4,1.4 0 0 1 9.4,6.3 V7.5", 1.2),
                       fill(rounded_rect(5.5, 7.4, 5, 3.8, 0.6))),
    "internaldrive.fill": svg(fill(rounded_rect(1, 4.5, 14, 7, 1.5) + " " + circle_path(12, 8, 0.9, 16) + " " +
                                   poly([(2.8, 7.4), (8, 7.4), (8, 8.6), (2.8, 8.6)]))),
    "line.3.horizontal.decrease.circle": svg(circle(8, 8, 6.5), stroke("M4.5,5.75 H11.5 M5.75,8 H10.25 M7,10.25 H9")),
    "ellipsis.circle": svg(circle(8, 8, 6.5), dot(5, 8, 1), dot(8, 8, 1), dot(11, 8, 1)),
    "macwindow": svg(stroke("M1.75,2.75 H14.25 V13.25 H1.75 Z M1.75,5.75 H14.25")),
    "safari": svg(circle(8, 8, 6.5), fill(poly([(10.9, 5.1), (9, 9), (5.1, 10.9), (7, 7)]) + " " +
                                          circle_path(8, 8, 0.8, 12))),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, text in ICONS.items():
        with open(os.path.join(OUT, name + ".svg"), "w") as f:
            f.write(text)
    print(f"{len(ICONS)} symbols in {os.path.normpath(OUT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
