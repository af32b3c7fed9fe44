#!/usr/bin/env python3
"""Draws the demo pictures that the demo replies point at ({{base}}pic/<name>.jpg).

Every picture is a small scene written as SVG and turned into a JPEG by
rsvg-convert (or ImageMagick's convert when that is missing): rooms with their
instruments, instruments for the courses, people for the teachers, and wide
banners for the topics. What to draw comes from demo_world.py beside the demo,
so the pictures, names and ids agree. Run it again after changing the world:

  tools/api_server/demo/pic/make_pictures.py            # every picture
  tools/api_server/demo/pic/make_pictures.py invoice    # the invoice form only

The invoice form the invoice page shows (h5_v6/imgs/varexcel.gif) is drawn
here too.
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import demo_world as world  # noqa: E402

FONT = "Noto Sans CJK SC"
JPEG_QUALITY = "85"


def svg(w, h, body, bg):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d">'
            '<rect width="%d" height="%d" fill="%s"/>%s</svg>') % (w, h, w, h, bg, body)


def rect(x, y, w, h, fill, rx=0, extra=""):
    return '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s" stroke="none" %s/>' % (
        x, y, w, h, rx, fill, extra)


def circle(x, y, r, fill, extra=""):
    return '<circle cx="%g" cy="%g" r="%g" fill="%s" stroke="none" %s/>' % (x, y, r, fill, extra)


def poly(points, fill, extra=""):
    pts = " ".join("%g,%g" % p for p in points)
    return '<polygon points="%s" fill="%s" stroke="none" %s/>' % (pts, fill, extra)


def line(x1, y1, x2, y2, colour, width=2):
    return '<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s" stroke-width="%g"/>' % (
        x1, y1, x2, y2, colour, width)


def text(x, y, size, words, fill="#ffffff", anchor="middle", weight="bold"):
    return ('<text x="%g" y="%g" font-size="%g" font-family="%s" font-weight="%s" fill="%s" '
            'text-anchor="%s" stroke="none">%s</text>') % (x, y, size, FONT, weight, fill, anchor, words)


# ---- Instruments and objects, drawn in a box (x, y, w, h)

def piano(x, y, w, h):
    out = rect(x, y, w, h * 0.55, "#2b2b2b", 6)                     # upright body
    out += rect(x + w * 0.05, y + h * 0.08, w * 0.9, h * 0.18, "#3c3c3c", 3)
    out += rect(x, y + h * 0.55, w, h * 0.16, "#f7f7f2")            # white keys
    n = 14
    for i in range(1, n):
        out += line(x + w * i / n, y + h * 0.55, x + w * i / n, y + h * 0.71, "#bbbbbb", 1)
    for i in range(n - 1):
        if i % 7 not in (2, 6):
            out += rect(x + w * (i + 0.68) / n, y + h * 0.55, w * 0.6 / n, h * 0.1, "#1a1a1a")
    out += rect(x + w * 0.04, y + h * 0.71, w * 0.06, h * 0.29, "#2b2b2b")  # legs
    out += rect(x + w * 0.9, y + h * 0.71, w * 0.06, h * 0.29, "#2b2b2b")
    return out


def microphone(x, y, w, h):
    cx = x + w / 2
    out = rect(cx - w * 0.03, y + h * 0.42, w * 0.06, h * 0.5, "#555555")
    out += rect(cx - w * 0.2, y + h * 0.92, w * 0.4, h * 0.06, "#444444", 4)
    out += rect(cx - w * 0.13, y, w * 0.26, h * 0.42, "#8a8a8a", w * 0.13)
    for i in range(1, 5):
        out += line(cx - w * 0.12, y + h * 0.08 * i, cx + w * 0.12, y + h * 0.08 * i, "#6a6a6a", 1.5)
    return out


def guzheng(x, y, w, h):
    out = poly([(x, y + h * 0.55), (x + w, y + h * 0.25), (x + w, y + h * 0.5), (x, y + h * 0.85)], "#9b5a2a")
    for i in range(8):
        f = 0.1 + i * 0.035
        out += line(x + w * 0.05, y + h * (0.58 + f * 0.6), x + w * 0.95, y + h * (0.3 + f * 0.6), "#f2e6c8", 1.2)
        out += poly([(x + w * (0.3 + i * 0.06), y + h * (0.56 + f * 0.45)),
                     (x + w * (0.32 + i * 0.06), y + h * (0.5 + f * 0.45)),
                     (x + w * (0.34 + i * 0.06), y + h * (0.56 + f * 0.45))], "#e7c98f")
    return out


def guitar(x, y, w, h):
    cx = x + w / 2
    out = rect(cx - w * 0.05, y, w * 0.1, h * 0.5, "#5a3a1e")            # neck
    out += rect(cx - w * 0.08, y - h * 0.02, w * 0.16, h * 0.1, "#3d2612", 3)
    out += circle(cx, y + h * 0.62, w * 0.3, "#d08b3c")
    out += circle(cx, y + h * 0.82, w * 0.36, "#d08b3c")
    out += circle(cx, y + h * 0.66, w * 0.1, "#3d2612")
    for i in (-1, 0, 1):
        out += line(cx + i * w * 0.025, y, cx + i * w * 0.025, y + h * 0.9, "#f5f0e0", 1)
    return out


def violin(x, y, w, h):
    cx = x + w / 2
    out = rect(cx - w * 0.04, y, w * 0.08, h * 0.42, "#2e1a0c")
    out += circle(cx, y + h * 0.55, w * 0.22, "#a0461c")
    out += circle(cx, y + h * 0.8, w * 0.28, "#a0461c")
    out += rect(cx - w * 0.05, y + h * 0.62, w * 0.1, h * 0.04, "#2e1a0c")
    out += line(x + w * 0.05, y + h * 0.2, x + w * 0.95, y + h * 0.95, "#c9b37a", 3)   # bow
    return out


def ballet(x, y, w, h):
    cx = x + w / 2
    out = circle(cx, y + h * 0.1, h * 0.08, "#f0c8a8")
    out += rect(cx - h * 0.05, y + h * 0.02, h * 0.1, h * 0.05, "#4a3020", 8)
    out += poly([(cx - w * 0.06, y + h * 0.2), (cx + w * 0.06, y + h * 0.2), (cx + w * 0.04, y + h * 0.45),
                 (cx - w * 0.04, y + h * 0.45)], "#f29bb7")
    out += poly([(cx - w * 0.3, y + h * 0.5), (cx + w * 0.3, y + h * 0.5), (cx, y + h * 0.4)], "#f7bfd0")
    out += line(cx - w * 0.03, y + h * 0.5, cx - w * 0.05, y + h * 0.95, "#f0c8a8", 5)
    out += line(cx + w * 0.03, y + h * 0.5, cx + w * 0.2, y + h * 0.85, "#f0c8a8", 5)
    out += line(cx - w * 0.05, y + h * 0.24, cx - w * 0.28, y + h * 0.08, "#f0c8a8", 4)
    out += line(cx + w * 0.05, y + h * 0.24, cx + w * 0.28, y + h * 0.08, "#f0c8a8", 4)
    return out


def brush(x, y, w, h):
    out = rect(x, y + h * 0.1, w * 0.8, h * 0.85, "#fbf7ec")             # paper
    for i, s in enumerate(("一", "永", "和")):
        out += text(x + w * 0.4, y + h * (0.35 + i * 0.25), h * 0.2, s, "#1b1b1b")
    out += line(x + w * 0.95, y, x + w * 0.75, y + h * 0.6, "#6b4a2a", 6)   # brush
    out += poly([(x + w * 0.75, y + h * 0.6), (x + w * 0.79, y + h * 0.6), (x + w * 0.72, y + h * 0.72)], "#111111")
    return out


def easel(x, y, w, h, colours=("#5aa0d8", "#f2c14e", "#6cc07a")):
    out = line(x + w * 0.2, y + h, x + w * 0.5, y, "#7a5230", 5)
    out += line(x + w * 0.8, y + h, x + w * 0.5, y, "#7a5230", 5)
    out += rect(x + w * 0.12, y + h * 0.12, w * 0.76, h * 0.55, "#fdfdfd")
    out += rect(x + w * 0.16, y + h * 0.16, w * 0.68, h * 0.25, colours[0])
    out += circle(x + w * 0.65, y + h * 0.3, h * 0.07, colours[1])
    out += poly([(x + w * 0.16, y + h * 0.63), (x + w * 0.4, y + h * 0.38), (x + w * 0.6, y + h * 0.63)], colours[2])
    return out


def drum(x, y, w, h):
    out = rect(x + w * 0.1, y + h * 0.35, w * 0.8, h * 0.5, "#c0392b", 6)
    out += rect(x + w * 0.1, y + h * 0.3, w * 0.8, h * 0.1, "#eeeeee", 8)
    out += line(x + w * 0.25, y, x + w * 0.45, y + h * 0.32, "#d9b27c", 4)
    out += line(x + w * 0.75, y, x + w * 0.55, y + h * 0.32, "#d9b27c", 4)
    return out


def table_set(x, y, w, h):
    out = rect(x, y + h * 0.45, w, h * 0.1, "#b07a48", 3)
    out += rect(x + w * 0.05, y + h * 0.55, w * 0.05, h * 0.45, "#8a5a30")
    out += rect(x + w * 0.9, y + h * 0.55, w * 0.05, h * 0.45, "#8a5a30")
    for i in range(3):
        out += rect(x + w * (0.15 + i * 0.28), y + h * 0.2, w * 0.14, h * 0.25, "#e9e4da", 3)
    return out


def score(x, y, w, h):
    """Music theory: a score on its stand, a staff with a clef's curl, notes
    and a chord."""
    out = line(x + w * 0.5, y + h * 0.7, x + w * 0.5, y + h, "#555555", 4)         # the stand
    out += line(x + w * 0.3, y + h, x + w * 0.7, y + h, "#555555", 4)
    out += rect(x, y, w, h * 0.7, "#fbf8ee", 4)                                   # the sheet
    for i in range(5):
        ly = y + h * (0.18 + i * 0.08)
        out += line(x + w * 0.06, ly, x + w * 0.94, ly, "#333333", 1.5)
    out += '<path d="M %g %g C %g %g %g %g %g %g" stroke="#222222" stroke-width="%g" fill="none"/>' % (
        x + w * 0.14, y + h * 0.56, x + w * 0.02, y + h * 0.2, x + w * 0.26, y + h * 0.14, x + w * 0.14, y + h * 0.44,
        max(2, w * 0.02))
    for i, step in enumerate((3, 1, 2, 0)):
        nx, ny = x + w * (0.36 + i * 0.14), y + h * (0.18 + step * 0.08)
        out += '<ellipse cx="%g" cy="%g" rx="%g" ry="%g" fill="#222222"/>' % (nx, ny, w * 0.04, h * 0.035)
        out += line(nx + w * 0.036, ny, nx + w * 0.036, ny - h * 0.22, "#222222", 2)
    return out


OBJECTS = {"piano": piano, "voice": microphone, "guzheng": guzheng, "guitar": guitar, "violin": violin,
           "dance": ballet, "calligraphy": brush, "drawing": easel, "drum": drum, "meeting": table_set,
           "theory": score}


# ---- Scenes

def room(w, h, kind, wall, floor, label=None):
    """A room seen from the door: back wall, floor, a window, the room's object."""
    body = rect(0, h * 0.68, w, h * 0.32, floor)
    body += poly([(0, h), (w * 0.12, h * 0.68), (w * 0.88, h * 0.68), (w, h)], floor, 'opacity="0.85"')
    body += line(0, h * 0.68, w, h * 0.68, "#00000033", 2)
    body += rect(w * 0.06, h * 0.12, w * 0.26, h * 0.34, "#cfe8f7")           # window
    body += line(w * 0.19, h * 0.12, w * 0.19, h * 0.46, "#ffffff", 4)
    body += line(w * 0.06, h * 0.29, w * 0.32, h * 0.29, "#ffffff", 4)
    body += rect(w * 0.72, h * 0.14, w * 0.14, h * 0.18, "#ffffffaa", 2)      # picture on the wall
    body += circle(w * 0.5, h * 0.06, h * 0.025, "#fff6cc")                   # lamp
    body += OBJECTS[kind](w * 0.38, h * 0.3, w * 0.36, h * 0.52)
    if label:
        body += rect(0, h * 0.84, w, h * 0.16, "#00000055")
        body += text(w / 2, h * 0.96, h * 0.1, label)
    return svg(w, h, body, wall)


def person(w, h, sex, shirt, bg, skin="#f1c7a2", hair="#2d211b", with_object=None):
    """Head and shoulders; long hair for women. An object beside when asked."""
    cx = w * (0.36 if with_object else 0.5)
    s = min(w, h)
    body = ""
    if sex == "2":
        body += rect(cx - s * 0.2, h * 0.2, s * 0.4, s * 0.48, hair, s * 0.16)   # long hair behind
    body += rect(cx - s * 0.34, h * 0.66, s * 0.68, h * 0.4, shirt, s * 0.2)    # shoulders
    body += rect(cx - s * 0.06, h * 0.56, s * 0.12, s * 0.12, skin)              # neck
    body += circle(cx, h * 0.4, s * 0.18, skin)                                  # head
    body += poly([(cx - s * 0.19, h * 0.38), (cx - s * 0.15, h * 0.24), (cx, h * 0.19),
                  (cx + s * 0.15, h * 0.24), (cx + s * 0.19, h * 0.38), (cx, h * 0.3)], hair)
    body += circle(cx - s * 0.065, h * 0.42, s * 0.018, "#222222")
    body += circle(cx + s * 0.065, h * 0.42, s * 0.018, "#222222")
    body += '<path d="M %g %g Q %g %g %g %g" stroke="#b55a4a" stroke-width="%g" fill="none"/>' % (
        cx - s * 0.06, h * 0.49, cx, h * 0.53, cx + s * 0.06, h * 0.49, max(2, s * 0.012))
    if with_object:
        body += OBJECTS[with_object](w * 0.6, h * 0.3, w * 0.34, h * 0.6)
    return svg(w, h, body, bg)


def banner(w, h, kind, title, bg, subtitle=""):
    body = rect(0, h * 0.75, w, h * 0.25, "#00000022")
    body += OBJECTS[kind](w * 0.62, h * 0.12, w * 0.3, h * 0.76)
    body += text(w * 0.06, h * 0.45, h * 0.17, title, anchor="start")
    if subtitle:
        body += text(w * 0.06, h * 0.66, h * 0.09, subtitle, "#ffffffdd", "start", "normal")
    return svg(w, h, body, bg)


# ---- The invoice form

INVOICE_FIELDS = ["单位名称", "纳税人识别号", "注册地址", "注册电话", "开户银行", "银行账号",
                  "订单编号", "开票金额", "收票人", "收票地址", "收票人电话"]


def invoice_form(w=640, h=720):
    """The form the invoice page (h5_v6/invoiceInfo.html) shows and lets the
    user save: the fields a store's front desk needs for a special VAT invoice,
    as a two-column table to fill in."""
    top, row = 120, 50
    body = text(w / 2, 62, 30, "增值税专用发票信息采集表", "#333333")
    body += text(w / 2, 98, 16, "请填写后连同订单编号交给门店前台", "#888888", weight="normal")
    bottom = top + row * len(INVOICE_FIELDS)
    body += rect(40, top, w - 80, bottom - top, "#ffffff")
    for i, name in enumerate(INVOICE_FIELDS):
        y = top + i * row
        body += rect(41, y + 1, 178, row - 2, "#f3f6f5")
        body += line(40, y, w - 40, y, "#999999", 1)
        body += text(56, y + 32, 18, name, "#333333", "start", "normal")
    body += line(220, top, 220, bottom, "#999999", 1)
    for x1, y1, x2, y2 in ((40, top, w - 40, top), (40, bottom, w - 40, bottom), (40, top, 40, bottom),
                           (w - 40, top, w - 40, bottom)):
        body += line(x1, y1, x2, y2, "#666666", 2)
    body += text(w / 2, bottom + 40, 14, "开票信息以营业执照与开户许可证为准", "#888888",
                 weight="normal")
    return svg(w, h, body, "#fafafa")


# ---- Output

def write_jpeg(name, source):
    """Renders the SVG text into pic/<name> as a JPEG."""
    write_picture(os.path.join(HERE, name), source)


def write_picture(out, source):
    """Renders the SVG text into the file out, in the format its extension names."""
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "p.svg")
        with open(src, "w", encoding="utf-8") as f:
            f.write(source)
        if shutil.which("rsvg-convert"):
            png = os.path.join(tmp, "p.png")
            subprocess.run(["rsvg-convert", src, "-o", png], check=True)
            subprocess.run(["convert", png, "-quality", JPEG_QUALITY, out], check=True)
        else:
            subprocess.run(["convert", src, "-quality", JPEG_QUALITY, out], check=True)


def drawn():
    """(file name, what kind of thing it shows or None, SVG text) of every
    picture the world names."""
    for s in world.STORES:
        yield world.store_picture(s, "big"), s["kind"], room(750, 420, s["kind"], s["wall"], s["floor"])
        yield world.store_picture(s, "small"), s["kind"], room(240, 180, s["kind"], s["wall"], s["floor"])
        for r in s["rooms"]:
            yield world.room_picture(r), r["kind"], room(320, 240, r["kind"], s["wall"], s["floor"], r["desc"])
    for c in world.COURSES:
        t = world.teacher(c["teacher"])
        yield world.course_picture(c, "a"), c["kind"], room(320, 240, c["kind"], c["colour"], "#d9c3a0")
        yield world.course_picture(c, "b"), c["kind"], person(320, 240, t["sex"], t["shirt"], c["colour"],
                                                              with_object=c["kind"])
    for c in world.ORG_COURSES:
        s = world.store(c["store"])
        sex, shirt = world.person_of(c["teacher"])
        scenes = [room(320, 240, c["kind"], s["wall"], s["floor"]),
                  person(320, 240, sex, shirt, s["wall"], with_object=c["kind"]),
                  room(320, 240, c["kind"], "#f4efe6", s["floor"])]
        for name, scene in zip(world.org_course_pictures(c), scenes):
            yield name, c["kind"], scene
    for t in world.TEACHERS:
        yield world.avatar_picture(t), None, person(350, 350, t["sex"], t["shirt"], t["bg"])
        yield world.teacher_picture(t, "a"), t["kind"], person(320, 240, t["sex"], t["shirt"], "#f4efe6",
                                                               with_object=t["kind"])
        yield world.teacher_picture(t, "b"), t["kind"], room(320, 240, t["kind"], t["bg"], "#caa77c")
    sex, shirt = world.person_of(world.DEMO_USER)
    yield world.DEMO_AVATAR, None, person(350, 350, sex, shirt, "#e8eef6")
    for b in world.BANNERS:
        yield b["pic_name"], b["kind"], banner(750, 300, b["kind"], b["title"], b["colour"], b.get("subtitle", ""))


def pictures():
    """(file name, SVG text) of every picture the world names."""
    for name, _, source in drawn():
        yield name, source


# The invoice page's picture, at the address the application downloads it from.
INVOICE_PICTURE = os.path.join(os.path.dirname(HERE), "h5_v6", "imgs", "varexcel.gif")


def main():
    only_invoice = sys.argv[1:] == ["invoice"]
    if not only_invoice:
        for name, source in pictures():
            write_jpeg(name, source)
            print(name)
    write_picture(INVOICE_PICTURE, invoice_form())
    print(os.path.relpath(INVOICE_PICTURE, os.path.dirname(HERE)))


if __name__ == "__main__":
    main()
