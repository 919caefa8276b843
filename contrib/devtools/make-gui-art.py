#!/usr/bin/env python3
"""Writes the GUI's vector art into src/qt/res/: the icons, the splash and
about images, the wallet frame background and the 35 frames of the
synchronisation spinner, and the resource list src/qt/klqcoin.qrc.

Every picture is drawn here from simple shapes on a 24-unit grid (icons) or
in pixel units (images), so that the set stays consistent: one stroke width,
round caps and joins, the GUI's main colour. Run it from any directory after
changing a drawing and commit the written files with the script:

    contrib/devtools/make-gui-art.py
"""
import math
import os
import sys

MAIN = "#630404"      # the style sheet's main colour
DARK = "#3d0202"
TEXT = "#333333"
LIGHT = "#f8f6f6"
GREY = "#b9b4b4"
IDLE = "#767070"      # what is off or disabled, still readable on the light greys
GOOD = "#2e7d32"
BAD = "#c62828"
WHITE = "#ffffff"
TEST = "#1f6463"      # test networks: another hue, so no test wallet passes for a real one
TEST_DARK = "#0f3736"

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "qt", "res")


def svg(width, height, body, view=None):
    view = view or f"0 0 {width} {height}"
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="{view}">\n'
            f'{body}</svg>\n')


def stroke(d, colour=MAIN, width=2.0):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"/>\n')


def fill(d, colour=MAIN):
    return f'<path d="{d}" fill="{colour}"/>\n'


def circle(cx, cy, r, colour=MAIN, width=2.0, filled=False):
    if filled:
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{colour}"/>\n'
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{colour}" stroke-width="{width}"/>\n'


def icon(body):
    return svg(64, 64, body, "0 0 24 24")


def pie(fraction, colour):
    """A clock face filled clockwise from twelve o'clock up to fraction."""
    angle = 2 * math.pi * fraction
    x = 12 + 8 * math.sin(angle)
    y = 12 - 8 * math.cos(angle)
    large = 1 if fraction > 0.5 else 0
    return (circle(12, 12, 9, colour) +
            fill(f"M12 12 L12 4 A8 8 0 {large} 1 {x:.3f} {y:.3f} Z", colour))


def gear(colour):
    points = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4)
        r = 9.5 if (i % 4) in (1, 2) else 7.0
        points.append(f"{12 + r * math.cos(a):.3f} {12 + r * math.sin(a):.3f}")
    return stroke("M" + " L".join(points) + " Z", colour) + circle(12, 12, 3, colour)


def mark(colour, ring):
    """The coin's mark: a ring with a K cut of three strokes."""
    return (circle(12, 12, 10.5, colour, filled=True) +
            circle(12, 12, 8.6, ring, width=1.0) +
            stroke("M9 6.5 V17.5 M15.5 6.5 L9.3 12.2 L15.8 17.5", WHITE, 2.2))


def coins(colour):
    body = ""
    for y in (16, 11.5, 7):
        body += f'<rect x="5" y="{y}" width="14" height="4" rx="2" fill="{LIGHT}" stroke="{colour}" stroke-width="1.8"/>\n'
    return body


def badge(sign):
    body = circle(18, 18, 5, MAIN, filled=True) + stroke("M15.5 18 H20.5", WHITE, 1.6)
    if sign == "+":
        body += stroke("M18 15.5 V20.5", WHITE, 1.6)
    return body


EYE = "M2 12 Q12 3 22 12 Q12 21 2 12 Z"


def page_icons():
    """The tool bar's pages: white on the main colour, the active form in
    the main colour on white."""
    shapes = {
        "overview": lambda c: stroke("M3 11.5 L12 3.5 L21 11.5 M5.5 9.5 V20.5 H10 V15 H14 V20.5 H18.5 V9.5", c),
        "send": lambda c: stroke("M3.5 11.5 L20.5 3.5 L14 20.5 L11 13 Z M11 13 L20.5 3.5", c),
        "receiving_addresses": lambda c: stroke("M12 3 V14 M7.5 9.5 L12 14 L16.5 9.5 M3.5 14 V20.5 H20.5 V14", c),
        "history": lambda c: circle(12, 12, 9, c) + stroke("M12 6.5 V12 L15.5 14.5", c),
        "masternodes": lambda c: (stroke("M12 7.5 L6.5 16 M12 7.5 L17.5 16 M7.5 18 H16.5", c) +
                                  circle(12, 5, 2.6, c) + circle(5, 18, 2.6, c) + circle(19, 18, 2.6, c)),
    }
    out = {}
    for name, draw in shapes.items():
        out[name] = icon(draw(WHITE))
        out[name + "_active"] = icon(draw(MAIN))
    return out


def action_icons():
    out = {
        "gorvane": icon(mark(MAIN, "#d9a0a0")),
        "gorvane_testnet": icon(mark(TEST, "#9fd0cf")),
        "quit": icon(stroke("M12 3 V11 M6.3 6.8 A8 8 0 1 0 17.7 6.8")),
        "options": icon(gear(MAIN)),
        "lock_closed": icon('<rect x="5" y="11" width="14" height="10" rx="2" fill="none" '
                            f'stroke="{MAIN}" stroke-width="2"/>\n' +
                            stroke("M8 11 V7.5 A4 4 0 0 1 16 7.5 V11 M12 15 V17")),
        "lock_open": icon('<rect x="5" y="11" width="14" height="10" rx="2" fill="none" '
                          f'stroke="{MAIN}" stroke-width="2"/>\n' +
                          stroke("M8 11 V6.5 A4 4 0 0 1 16 6.5 V7.5 M12 15 V17")),
        "filesave": icon(stroke("M4 4 H16.5 L20 7.5 V20 H4 Z M8 4 V9 H15 V4 M7.5 20 V13.5 H16.5 V20")),
        "key": icon(circle(7.5, 16.5, 4) + stroke("M10.5 13.5 L20 4 M16.5 7.5 L19.5 10.5 M14 10 L16 12")),
        "edit": icon(stroke("M4 20 L5 15 L15.5 4.5 L19.5 8.5 L9 19 Z M13.5 6.5 L17.5 10.5")),
        "debugwindow": icon('<rect x="3" y="4" width="18" height="16" rx="2" fill="none" '
                            f'stroke="{MAIN}" stroke-width="2"/>\n' + stroke("M7 9 L10 12 L7 15 M12.5 15 H17")),
        "browse": icon(stroke("M3 6 H10 L12 8.5 H21 V19 H3 Z M3 11 H21")),
        "address-book": icon('<rect x="5" y="3" width="15" height="18" rx="1.5" fill="none" '
                             f'stroke="{MAIN}" stroke-width="2"/>\n' + circle(12.5, 10, 2.5) +
                             stroke("M8.5 17 A4 4 0 0 1 16.5 17 M3 7 H6 M3 12 H6 M3 17 H6")),
        "editpaste": icon('<rect x="5" y="5" width="14" height="16" rx="1.5" fill="none" '
                          f'stroke="{MAIN}" stroke-width="2"/>\n' +
                          f'<rect x="9" y="3" width="6" height="4" rx="1" fill="{LIGHT}" '
                          f'stroke="{MAIN}" stroke-width="2"/>\n' + stroke("M8.5 11.5 H15.5 M8.5 15.5 H13.5")),
        "editcopy": icon('<rect x="8.5" y="8.5" width="12" height="12" rx="1.5" fill="none" '
                         f'stroke="{MAIN}" stroke-width="2"/>\n' + stroke("M15.5 8.5 V4.5 A1 1 0 0 0 14.5 3.5 "
                                                                         "H4.5 A1 1 0 0 0 3.5 4.5 V14.5 "
                                                                         "A1 1 0 0 0 4.5 15.5 H8.5")),
        "explorer": icon(circle(10, 10, 6) + stroke("M14.5 14.5 L20.5 20.5")),
        "export": icon(stroke("M12 15 V3.5 M7.5 8 L12 3.5 L16.5 8 M4 14 V20.5 H20 V14")),
        "remove": icon(circle(12, 12, 9) + stroke("M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5")),
        "add": icon(circle(12, 12, 9) + stroke("M12 7.5 V16.5 M7.5 12 H16.5")),
        "back": icon(stroke("M15 5 L8 12 L15 19")),
        "forward": icon(stroke("M9 5 L16 12 L9 19")),
        "eye": icon(stroke(EYE) + circle(12, 12, 3)),
        "eye_plus": icon(stroke(EYE) + circle(12, 12, 3) + badge("+")),
        "eye_minus": icon(stroke(EYE) + circle(12, 12, 3) + badge("-")),
        "synced": icon(circle(12, 12, 9, GOOD) + stroke("M7.5 12.5 L10.5 15.5 L16.5 9", GOOD, 2.4)),
        "staking_active": icon(coins(MAIN)),
        "staking_inactive": icon(coins(IDLE)),
        "tx_input": icon(stroke("M18 6 L6 18 M6 9.5 V18 H14.5", GOOD)),
        "tx_output": icon(stroke("M6 18 L18 6 M9.5 6 H18 V14.5", BAD)),
        "tx_inout": icon(stroke("M4 8 H19 M15.5 4.5 L19 8 L15.5 11.5 M20 16 H5 M8.5 12.5 L5 16 L8.5 19.5", TEXT)),
        "tx_mined": icon(stroke("M12 3 L20 7.5 V16.5 L12 21 L4 16.5 V7.5 Z M4 7.5 L12 12 L20 7.5 M12 12 V21")),
        # No confirmation yet: the empty clock face of the filling ones below.
        "transaction_0": icon(circle(12, 12, 9) + stroke("M12 7 V12 L15 14")),
        "transaction_confirmed": icon(circle(12, 12, 9, GOOD) + stroke("M7.5 12.5 L10.5 15.5 L16.5 9", GOOD, 2.4)),
        "transaction_conflicted": icon(circle(12, 12, 9, BAD) + stroke("M12 7 V13 M12 16.5 V16.6", BAD, 2.4)),
    }
    # Confirmations 1 to 5: a clock face filling up clockwise.
    for depth in range(1, 6):
        out[f"transaction_{depth}"] = icon(pie(depth / 6.0, MAIN))
    # Connection counts 0 to 4: four broad signal bars, the first k in the
    # main colour and the others in a grey dark enough to read as bars on the
    # status bar at 16 pixels.
    for count in range(5):
        body = ""
        for bar in range(4):
            height = 7 + 5 * bar
            colour = MAIN if bar < count else IDLE
            body += (f'<rect x="{1.5 + 5.6 * bar:.1f}" y="{22 - height}" width="4.4" height="{height}" rx="0.8" '
                     f'fill="{colour}"/>\n')
        out[f"connect_{count}"] = icon(body)
    return out


def light_forms(icons, names):
    """White forms of dark icons, for the red push buttons, and grey ones for
    the same buttons disabled (their light grey would swallow the white).
    Both are 16 pixels, the buttons' icon size: the style sheet adds the
    disabled form to an icon as a pixmap, which is used at its own size only."""
    out = {}
    for name in names:
        button = icons[name].replace('width="64" height="64"', 'width="16" height="16"')
        out[name + "_light"] = button.replace(MAIN, WHITE)
        out[name + "_disabled"] = button.replace(MAIN, IDLE)
    return out


def small(body):
    return svg(16, 16, body)


def control_marks():
    """The style sheet's marks: spin box and combo box arrows, the tick of a
    checked box and the dot of a chosen radio button; each in the text
    colour for enabled controls and in grey for disabled ones, the tick and
    the dot in white on the main colour."""
    out = {}
    for suffix, colour in (("", TEXT), ("_disabled", IDLE)):
        out["arrow_up" + suffix] = small(fill("M1.5 11.5 L8 4 L14.5 11.5 Z", colour))
        out["arrow_down" + suffix] = small(fill("M1.5 4.5 L14.5 4.5 L8 12 Z", colour))
    for suffix, colour in (("", WHITE), ("_disabled", IDLE)):
        out["checkmark" + suffix] = small(stroke("M3.5 8.5 L6.6 11.6 L12.5 4.6", colour, 2.4))
        out["radiodot" + suffix] = small(circle(8, 8, 3.2, colour, filled=True))
    return out


def dialog_icons():
    """The icons of the dialog buttons (OK, Cancel, Yes, No and the rest),
    which the style sheet gives the red buttons in place of the style's."""
    shapes = {
        "dialog_ok": stroke("M4.5 12.5 L9.5 17.5 L19.5 6.5", MAIN, 2.6),
        "dialog_cancel": stroke("M6 6 L18 18 M18 6 L6 18", MAIN, 2.6),
        "dialog_reset": stroke("M5 12 A7 7 0 1 0 7.5 6.6 M4.5 3.5 V8 H9", MAIN, 2.4),
        "dialog_help": (stroke("M8.5 9 A3.5 3.5 0 1 1 13.8 12 C12.6 12.7 12 13.5 12 15", MAIN, 2.4) +
                        circle(12, 19, 1.4, MAIN, filled=True)),
    }
    return {name: icon(body) for name, body in shapes.items()}


def unit_icons():
    """The status bar's unit marks, 39 by 16 pixels; test networks carry a
    t in the name and the test colour."""
    units = {"klqcoin": "KLQ", "mklqcoin": "mKLQ", "uklqcoin": "\u03bcKLQ"}
    out = {}
    for icon_id, label in units.items():
        for prefix, tlabel, colour in (("unit_", label, MAIN), ("unit_t", label[:-3] + "tKLQ", TEST)):
            size = 10 if len(tlabel) <= 4 else 9
            body = (f'<rect x="0.5" y="0.5" width="38" height="15" rx="3" fill="{colour}"/>\n'
                    f'<text x="19.5" y="11.5" text-anchor="middle" font-family="DejaVu Sans, sans-serif" '
                    f'font-size="{size}" font-weight="bold" fill="{WHITE}">{tlabel}</text>\n')
            out[prefix + icon_id] = svg(39, 16, body)
    return out


def gradient(ident, top, bottom):
    return (f'<defs><linearGradient id="{ident}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>\n')


def big_mark(cx, cy, scale, colour, ring):
    return f'<g transform="translate({cx - 12 * scale} {cy - 12 * scale}) scale({scale})">\n{mark(colour, ring)}</g>\n'


def splash(colour, dark, ring):
    """480 by 540: the mark on a coloured band above a light field, where
    the splash screen writes its title, version and credit lines (from
    y = 380 down) and the start-up messages (at the bottom)."""
    body = (gradient("band", colour, dark) +
            f'<rect width="480" height="540" fill="{LIGHT}"/>\n'
            f'<rect width="480" height="350" fill="url(#band)"/>\n'
            f'<path d="M0 350 Q240 390 480 350 V356 Q240 396 0 356 Z" fill="{colour}" opacity="0.35"/>\n' +
            f'<circle cx="240" cy="170" r="118" fill="none" stroke="{WHITE}" stroke-opacity="0.18" stroke-width="10"/>\n' +
            big_mark(240, 170, 8.5, WHITE, WHITE).replace(f'stroke="{WHITE}" stroke-width="2.2"',
                                                          f'stroke="{colour}" stroke-width="2.2"'))
    return svg(480, 540, body)


def about():
    body = (gradient("side", MAIN, DARK) +
            '<rect width="150" height="440" fill="url(#side)"/>\n' +
            big_mark(75, 90, 4.2, WHITE, WHITE).replace(f'stroke="{WHITE}" stroke-width="2.2"',
                                                        f'stroke="{MAIN}" stroke-width="2.2"') +
            f'<path d="M0 380 Q75 350 150 380 V440 H0 Z" fill="{WHITE}" opacity="0.08"/>\n')
    return svg(150, 440, body)


def wallet_frame():
    body = (f'<rect width="800" height="600" fill="{LIGHT}"/>\n'
            f'<g opacity="0.05">{big_mark(680, 480, 9, MAIN, MAIN)}</g>\n')
    return svg(800, 600, body)


def spinner_frames():
    """35 frames of an arc of 270 degrees with a fading tail on a grey
    track, turned by one 35th of a circle per frame; strong enough to be
    seen at the status bar's 16 pixels."""
    frames = {}
    for frame in range(35):
        start = 360.0 * frame / 35
        body = circle(12, 12, 8, "#d6d2d2", 3.2)
        segments = 9
        for s in range(segments):
            a0 = math.radians(start + 30 * s)
            a1 = math.radians(start + 30 * (s + 1))
            x0, y0 = 12 + 8 * math.sin(a0), 12 - 8 * math.cos(a0)
            x1, y1 = 12 + 8 * math.sin(a1), 12 - 8 * math.cos(a1)
            opacity = 0.3 + 0.7 * (s + 1) / segments
            body += (f'<path d="M{x0:.3f} {y0:.3f} A8 8 0 0 1 {x1:.3f} {y1:.3f}" fill="none" stroke="{MAIN}" '
                     f'stroke-width="3.2" stroke-linecap="round" stroke-opacity="{opacity:.2f}"/>\n')
        frames[f"spinner-{frame:03d}"] = svg(64, 64, body, "0 0 24 24")
    return frames


def write(folder, files):
    os.makedirs(os.path.join(ROOT, folder), exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(ROOT, folder, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    return {folder: sorted(files)}


def write_qrc(bundle):
    """src/qt/klqcoin.qrc: every picture under its name without suffix
    (":/icons/send"), and the style sheet as ":/css/default"."""
    lines = ['<!DOCTYPE RCC><RCC version="1.0">']
    for folder in ("icons", "images", "movies"):
        lines.append(f'<qresource prefix="/{folder}">')
        lines += [f'    <file alias="{name}">res/{folder}/{name}.svg</file>' for name in bundle[folder]]
        lines.append("</qresource>")
    lines += ['<qresource prefix="/css">', '    <file alias="default">res/css/default.css</file>', "</qresource>",
              "</RCC>"]
    with open(os.path.join(ROOT, "..", "klqcoin.qrc"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    icons = {}
    icons.update(page_icons())
    icons.update(action_icons())
    icons.update(unit_icons())
    # The dialog buttons are all red: only the light and grey forms are used.
    dialogs = dialog_icons()
    icons.update(light_forms(dict(icons, **dialogs), ("remove", "add", "export", "editcopy", "back", "forward",
                                                      "filesave", "browse") + tuple(dialogs)))
    icons["send_disabled"] = icons["send_active"].replace(MAIN, IDLE)
    icons.update(control_marks())
    bundle = write("icons", icons)
    bundle.update(write("images", {
        "splash": splash(MAIN, DARK, MAIN),
        "splash_testnet": splash(TEST, TEST_DARK, TEST),
        "about": about(),
        "walletFrame": wallet_frame(),
    }))
    bundle.update(write("movies", spinner_frames()))
    write_qrc(bundle)
    return 0


if __name__ == "__main__":
    sys.exit(main())
