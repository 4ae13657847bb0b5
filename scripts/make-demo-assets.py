#!/usr/bin/python3
"""Draws the demo's assets into a resource folder (the runtime folder's gameres/):

  assets/sprites.png, assets/sprites.plist  a sprite sheet of two frames and its format-2
                                            property list: "static.png" (64 x 64, opaque) and
                                            "mover.png" (32 x 32, a ball with soft edges)
  assets/button_normal.png,                 the button's two states, 240 x 80, opaque, with
  assets/button_pressed.png                 "PLAY TONE" written in DejaVu Sans Bold
  assets/tone.wav                           0.4 s of a 440 Hz sine, 44100 Hz, mono, 16 bit
  fonts/DejaVuSans.ttf                      the label's font, copied from fonts-dejavu-core
  res/public/game_icon.ico                  the window icon, 16, 32, 48 and 64 pixels
  assets/menu_normal.png,                   the menu's buttons, 360 x 64, opaque
  assets/menu_pressed.png
  layouts/menu.csb                          the menu's layout file, compiled by flatc from
                                            the layout schema: a node of nine buttons
  fonts/demo.fnt, fonts/demo.png            a bitmap font of DejaVu Sans Bold, 32 px, ASCII
  assets/star.png                           the rich text's image, 24 x 24
  assets/check_box.png, assets/check_cross  the check box's two states, 40 x 40
  assets/slider_bar.png, slider_fill.png,   the slider's track (400 x 16), its filled part and
  assets/slider_ball.png                    its ball (28 x 28)
  assets/loading_fill.png                   the loading bar, 400 x 24, one opaque colour
  maps/tiles.png, maps/demo.tmx             a tile set of four 32 x 32 tiles and a 40 x 22
                                            orthogonal map of them (CSV layer)
  maps/demo_7777_world.map                  a 12 x 12 map of the game's format with a wall
  assets/walker.png                         the map world's character, 24 x 24
  audio/music.ogg                           4 s of a chord, the looping background track
  armatures/demo_hero.ExportJson,           an armature of three bones and two movements in
  armatures/demo_hero0.png, .plist          the editor's JSON form, and its sprite sheet
  armatures/demo_hero_binary.csb            the same armature in the editor's binary form
  assets/gem.png, layouts/timeline.csb      a node of three gems and its 60-frame animation
                                            with a frame event, compiled by flatc
  proto/demo.pb                             the network scene's messages, a descriptor set
                                            made by protoc
  vk_mod_dev_project.manifest,              the update module as the package ships it
  demo_update/picture.png, note.txt         (version 1.0.0.0)

and the update server's folder: vk_mod_dev_version.manifest, vk_mod_dev_project.manifest and
assets/demo_update/ with the picture and the text changed (version 1.0.1.0).

usage: make-demo-assets.py <resource folder> <layout schema folder> <update server folder>

Runs under Debian's /usr/bin/python3 with python3-pil; nothing it writes is kept in the
repository.
"""
import hashlib
import json
import math
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
SHEET_SIZE = (128, 64)
# Frame name -> (x, y, width, height) in the sheet; a gap keeps linear filtering of one
# frame from reaching its neighbour.
FRAMES = {
    "static.png": (0, 0, 64, 64),
    "mover.png": (72, 0, 32, 32),
}
BUTTON_SIZE = (240, 80)
TONE_HZ = 440
TONE_SECONDS = 0.4
TONE_RATE = 44100


def font(name, size):
    path = os.path.join(FONT_DIR, name)
    if not os.path.isfile(path):
        sys.exit(f"make-demo-assets: {path} is missing: install the Debian package fonts-dejavu-core")
    return ImageFont.truetype(path, size)


def static_frame():
    # Four quadrants of distinct colours, each with a gradient, so that a shifted, scaled or
    # filtered draw shows in the pixels.
    w, h = FRAMES["static.png"][2:]
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            if x < w // 2 and y < h // 2:
                c = (230, 40 + 4 * x, 40)
            elif y < h // 2:
                c = (40, 200, 40 + 4 * (x - w // 2))
            elif x < w // 2:
                c = (40 + 4 * y - 128, 60, 220)
            else:
                c = (240, 220, 40 + 3 * (y - h // 2))
            px[x, y] = c + (255,)
    return img


def mover_frame():
    w, h = FRAMES["mover.png"][2:]
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(img).ellipse((1, 1, w - 2, h - 2), fill=(90, 200, 255, 255), outline=(255, 255, 255, 255))
    return img


def write_sheet(out):
    sheet = Image.new("RGBA", SHEET_SIZE, (0, 0, 0, 0))
    sheet.paste(static_frame(), FRAMES["static.png"][:2])
    sheet.paste(mover_frame(), FRAMES["mover.png"][:2])
    sheet.save(os.path.join(out, "assets", "sprites.png"))
    frames = {}
    for name, (x, y, w, h) in FRAMES.items():
        frames[name] = {
            "frame": f"{{{{{x},{y}}},{{{w},{h}}}}}",
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": f"{{{{0,0}},{{{w},{h}}}}}",
            "sourceSize": f"{{{w},{h}}}",
        }
    document = {
        "frames": frames,
        "metadata": {
            "format": 2,
            "realTextureFileName": "sprites.png",
            "size": f"{{{SHEET_SIZE[0]},{SHEET_SIZE[1]}}}",
            "textureFileName": "sprites.png",
        },
    }
    with open(os.path.join(out, "assets", "sprites.plist"), "wb") as f:
        plistlib.dump(document, f)


def write_buttons(out):
    label = font("DejaVuSans-Bold.ttf", 26)
    for state, top, bottom in (("normal", (70, 130, 220), (30, 70, 160)), ("pressed", (30, 70, 160), (20, 40, 110))):
        w, h = BUTTON_SIZE
        img = Image.new("RGBA", BUTTON_SIZE)
        draw = ImageDraw.Draw(img)
        for y in range(h):
            t = y / (h - 1)
            draw.line((0, y, w - 1, y), fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
        draw.rectangle((0, 0, w - 1, h - 1), outline=(255, 255, 255, 255), width=3)
        draw.text((w / 2, h / 2), "PLAY TONE", font=label, fill=(255, 255, 255, 255), anchor="mm")
        img.save(os.path.join(out, "assets", f"button_{state}.png"))


def write_tone(out):
    count = int(TONE_RATE * TONE_SECONDS)
    fade = int(TONE_RATE * 0.01)
    samples = bytearray()
    for i in range(count):
        envelope = min(1.0, i / fade, (count - 1 - i) / fade)
        samples += struct.pack("<h", round(0.5 * 32767 * envelope * math.sin(2 * math.pi * TONE_HZ * i / TONE_RATE)))
    with wave.open(os.path.join(out, "assets", "tone.wav"), "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(TONE_RATE)
        f.writeframes(bytes(samples))


def write_icon(out):
    size = 64
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle((2, 2, size - 3, size - 3), radius=12, fill=(40, 60, 140, 255))
    draw.polygon([(20, 16), (20, 48), (48, 32)], fill=(255, 200, 60, 255))
    img.save(os.path.join(out, "res", "public", "game_icon.ico"), sizes=[(16, 16), (32, 32), (48, 48), (64, 64)])


MENU_BUTTON_SIZE = (360, 52)
# The menu's scenes in their order: (name, button text). The layout places them in one
# column, top down, from MENU_TOP in steps of MENU_STEP (design units, from the bottom).
MENU_SCENES = [
    ("sprites", "Sprites and actions"),
    ("text", "Text"),
    ("widgets", "Widgets"),
    ("tilemap", "Tile map and particles"),
    ("world", "Map world"),
    ("audio", "Audio"),
    ("studio", "Armature and timeline"),
    ("network", "Game server"),
    ("update", "Hot update"),
]
MENU_X = 640
MENU_TOP = 570
MENU_STEP = 62


def write_menu_buttons(out):
    for state, top, bottom in (("normal", (60, 150, 110), (20, 90, 60)), ("pressed", (20, 90, 60), (10, 60, 40))):
        w, h = MENU_BUTTON_SIZE
        img = Image.new("RGBA", MENU_BUTTON_SIZE)
        draw = ImageDraw.Draw(img)
        for y in range(h):
            t = y / (h - 1)
            draw.line((0, y, w - 1, y), fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)) + (255,))
        draw.rectangle((0, 0, w - 1, h - 1), outline=(230, 255, 240, 255), width=2)
        img.save(os.path.join(out, "assets", f"menu_{state}.png"))


# Compiles a layout document (flatc's JSON) against schema_text into layouts/<name>.csb.
def compile_layout(out, schema_dir, schema_text, document, name):
    os.makedirs(os.path.join(out, "layouts"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        schema = os.path.join(work, name + ".fbs")
        source = os.path.join(work, name + ".json")
        with open(schema, "w") as f:
            f.write(schema_text)
        with open(source, "w") as f:
            json.dump(document, f)
        try:
            subprocess.run(["flatc", "-b", "--no-warnings", "-I", schema_dir, "-o", work, schema, source],
                           check=True)
        except FileNotFoundError:
            sys.exit("make-demo-assets: flatc is missing: install the Debian package flatbuffers-compiler")
        except subprocess.CalledProcessError as e:
            sys.exit(f"make-demo-assets: flatc could not compile the {name} layout ({e})")
        shutil.copyfile(os.path.join(work, name + ".bin"), os.path.join(out, "layouts", name + ".csb"))


# A layout file's tree whose root holds node options and whose children hold button options,
# as flatc reads it: the file's own tables with the options field typed per level.
MENU_SCHEMA = """include "LayoutFile.fbs";
namespace demo;
table RootOptions { data: axstudio.fbs.NodeOptions (id: 0); }
table ButtonTreeOptions { data: axstudio.fbs.ButtonOptions (id: 0); }
table ButtonTree { classname: string (id: 0); children: [ButtonTree] (id: 1);
                   options: ButtonTreeOptions (id: 2); customClassName: string (id: 3); }
table RootTree { classname: string (id: 0); children: [ButtonTree] (id: 1);
                 options: RootOptions (id: 2); customClassName: string (id: 3); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: RootTree (id: 3); }
root_type Root;
"""


def write_menu_layout(out, schema_dir):
    white = {"a": 255, "r": 255, "g": 255, "b": 255}
    buttons = []
    for i, (name, text) in enumerate(MENU_SCENES):
        image = lambda state: {"path": f"assets/menu_{state}.png", "plistFile": "", "resourceType": 0}
        buttons.append({
            "classname": "Button",
            "options": {"data": {
                "nodeOptions": {
                    "name": name, "tag": i + 1, "touchEnabled": True,
                    "position": {"x": MENU_X, "y": MENU_TOP - i * MENU_STEP},
                    "anchorPoint": {"x": 0.5, "y": 0.5},
                    "size": {"x": MENU_BUTTON_SIZE[0], "y": MENU_BUTTON_SIZE[1]},
                    "scale": {"x": 1, "y": 1},
                    "callBackType": "Click", "callBackName": name,
                },
                "normalData": image("normal"), "pressedData": image("pressed"),
                "text": text, "fontResource": {"path": "fonts/DejaVuSans.ttf", "plistFile": "", "resourceType": 0},
                "fontSize": 28, "textColor": white,
            }},
        })
    document = {
        "version": "10.0.3000.0",
        "nodeTree": {
            "classname": "Node",
            "options": {"data": {"name": "menu", "size": {"x": 1280, "y": 720}, "scale": {"x": 1, "y": 1}}},
            "children": buttons,
        },
    }
    compile_layout(out, schema_dir, MENU_SCHEMA, document, "menu")


BMFONT_SIZE = 32
BMFONT_PAGE = (512, 256)


def write_bitmap_font(out):
    face = font("DejaVuSans-Bold.ttf", BMFONT_SIZE)
    ascent, descent = face.getmetrics()
    line = ascent + descent
    page = Image.new("RGBA", BMFONT_PAGE, (0, 0, 0, 0))
    draw = ImageDraw.Draw(page)
    chars = []
    x, y = 1, 1
    for code in range(32, 127):
        ch = chr(code)
        left, top, right, bottom = face.getbbox(ch)
        w, h = max(right - left, 1), max(bottom - top, 1)
        if x + w + 1 > BMFONT_PAGE[0]:
            x, y = 1, y + line + 2
        if y + h + 1 > BMFONT_PAGE[1]:
            sys.exit("make-demo-assets: the bitmap font's page is too small")
        draw.text((x - left, y - top), ch, font=face, fill=(255, 255, 255, 255))
        advance = round(face.getlength(ch))
        chars.append(f"char id={code} x={x} y={y} width={w} height={h} xoffset={left} yoffset={top} "
                     f"xadvance={advance} page=0 chnl=15")
        x += w + 2
    page.save(os.path.join(out, "fonts", "demo.png"))
    lines = [
        f'info face="DejaVu Sans Bold" size={BMFONT_SIZE} bold=1 italic=0 charset="" unicode=1 stretchH=100 '
        "smooth=1 aa=1 padding=0,0,0,0 spacing=2,2",
        f"common lineHeight={line} base={ascent} scaleW={BMFONT_PAGE[0]} scaleH={BMFONT_PAGE[1]} pages=1 packed=0",
        'page id=0 file="demo.png"',
        f"chars count={len(chars)}",
    ] + chars
    with open(os.path.join(out, "fonts", "demo.fnt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def solid(out, name, size, colour, outline=None):
    img = Image.new("RGBA", size, colour)
    if outline:
        ImageDraw.Draw(img).rectangle((0, 0, size[0] - 1, size[1] - 1), outline=outline, width=2)
    img.save(os.path.join(out, "assets", name))


def write_widget_images(out):
    star = Image.new("RGBA", (24, 24), (0, 0, 0, 0))
    points = []
    for i in range(10):
        r = 11 if i % 2 == 0 else 5
        a = math.pi / 2 + i * math.pi / 5
        points.append((12 + r * math.cos(a), 12 - r * math.sin(a)))
    ImageDraw.Draw(star).polygon(points, fill=(255, 220, 0, 255))
    star.save(os.path.join(out, "assets", "star.png"))
    solid(out, "check_box.png", (40, 40), (230, 230, 230, 255), (60, 60, 60, 255))
    cross = Image.new("RGBA", (40, 40), (0, 0, 0, 0))
    d = ImageDraw.Draw(cross)
    d.line((8, 8, 31, 31), fill=(20, 120, 20, 255), width=5)
    d.line((8, 31, 31, 8), fill=(20, 120, 20, 255), width=5)
    cross.save(os.path.join(out, "assets", "check_cross.png"))
    solid(out, "slider_bar.png", (400, 16), (80, 80, 90, 255))
    solid(out, "slider_fill.png", (400, 16), (90, 160, 255, 255))
    ball = Image.new("RGBA", (28, 28), (0, 0, 0, 0))
    ImageDraw.Draw(ball).ellipse((0, 0, 27, 27), fill=(250, 250, 250, 255), outline=(40, 40, 40, 255))
    ball.save(os.path.join(out, "assets", "slider_ball.png"))
    solid(out, "loading_fill.png", (400, 24), LOADING_COLOUR + (255,))
    walker = Image.new("RGBA", (24, 24), (0, 0, 0, 0))
    ImageDraw.Draw(walker).ellipse((0, 0, 23, 23), fill=WALKER_COLOUR + (255,))
    walker.save(os.path.join(out, "assets", "walker.png"))


LOADING_COLOUR = (240, 160, 40)
WALKER_COLOUR = (230, 40, 60)
TILE = 32
# The tile set's four tiles: a base colour each, with a lighter square in the top-left
# quarter, so a tile's place and orientation show in the pixels.
TILE_COLOURS = [(40, 110, 50), (60, 140, 70), (120, 100, 60), (50, 90, 150)]
TMX_SIZE = (40, 22)


def tile_gid(column, row):
    # The map's tile at (column, row from the top): gid 1 to 4.
    return 1 + (column + 2 * row) % 4


def write_tile_map(out):
    os.makedirs(os.path.join(out, "maps"), exist_ok=True)
    tiles = Image.new("RGBA", (TILE * len(TILE_COLOURS), TILE))
    draw = ImageDraw.Draw(tiles)
    for i, c in enumerate(TILE_COLOURS):
        draw.rectangle((i * TILE, 0, i * TILE + TILE - 1, TILE - 1), fill=c + (255,))
        draw.rectangle((i * TILE + 2, 2, i * TILE + 13, 13), fill=tuple(min(255, v + 90) for v in c) + (255,))
    tiles.save(os.path.join(out, "maps", "tiles.png"))
    w, h = TMX_SIZE
    rows = [",".join(str(tile_gid(c, r)) for c in range(w)) for r in range(h)]
    tmx = f"""<?xml version="1.0" encoding="UTF-8"?>
<map version="1.2" orientation="orthogonal" renderorder="right-down" width="{w}" height="{h}" tilewidth="{TILE}" tileheight="{TILE}">
 <tileset firstgid="1" name="tiles" tilewidth="{TILE}" tileheight="{TILE}" tilecount="{len(TILE_COLOURS)}" columns="{len(TILE_COLOURS)}">
  <image source="tiles.png" width="{TILE * len(TILE_COLOURS)}" height="{TILE}"/>
 </tileset>
 <layer name="ground" width="{w}" height="{h}">
  <data encoding="csv">
{(","+chr(10)).join(rows)}
  </data>
 </layer>
</map>
"""
    with open(os.path.join(out, "maps", "demo.tmx"), "w") as f:
        f.write(tmx)


WORLD_SIZE = 12
BLOCKED = 0x8000


def world_blocked(a, b):
    # The wall: a = 6 for b from 0 to 8, so a walk across it goes round its open end.
    return a == 6 and b <= 8


def write_world_map(out):
    # The game's map file: a 52-byte header (width, height, then the kind at byte 28) and one
    # 12-byte record a cell, column by column, each from the top row down. A cell's first
    # 16-bit field carries the block bit. The map's (x, y) of path finding are (row, column).
    width = height = WORLD_SIZE
    data = bytearray(struct.pack("<HH", width, height) + bytes(24) + struct.pack("<B", 0) + bytes(23))
    for column in range(width):
        for row in range(height):
            data += struct.pack("<HHHBBBBBB", BLOCKED if world_blocked(row, column) else 0, 0, 0, 0, 0, 0, 0, 0, 0)
    with open(os.path.join(out, "maps", "demo_7777_world.map"), "wb") as f:
        f.write(data)


def write_music(out):
    os.makedirs(os.path.join(out, "audio"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "music.wav")
        try:
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", raw, "synth", "4",
                            "sine", "220", "sine", "277", "sine", "330", "remix", "-", "gain", "-n", "-6",
                            "fade", "0.05", "4", "0.05"], check=True)
            subprocess.run(["oggenc", "-Q", "-o", os.path.join(out, "audio", "music.ogg"), raw], check=True)
        except FileNotFoundError as e:
            sys.exit(f"make-demo-assets: {e.filename} is missing: install the Debian packages sox and vorbis-tools")
        except subprocess.CalledProcessError as e:
            sys.exit(f"make-demo-assets: the background track could not be made ({e})")




def axon_kind(value):
    # The node kinds of the binary form: 0 null, 1 false, 2 true, 3 object, 4 array, 5 string,
    # 6 number.
    if value is None:
        return 0
    if isinstance(value, bool):
        return 2 if value else 1
    if isinstance(value, dict):
        return 3
    if isinstance(value, list):
        return 4
    if isinstance(value, str):
        return 5
    return 6


def axon_text(value):
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (dict, list)):
        return ""
    if value is None:
        return "null"
    return str(value)


def write_axon(document):
    """The editor's binary form of a JSON document (an object): class and attribute descriptors,
    16-byte node records whose children lie side by side, and one string area; the body is
    stored as one zlib stream behind the 88-byte header."""
    strings = bytearray(b"\0")
    offsets = {"": 0}

    def text(s):
        if s not in offsets:
            offsets[s] = len(strings)
            strings.extend(s.encode() + b"\0")
        return offsets[s]

    classes, class_index, attributes = [], {}, []

    def class_of(obj):
        key = tuple((name, axon_kind(value)) for name, value in obj.items())
        if key not in class_index:
            class_index[key] = len(classes)
            classes.append((text(""), len(attributes) * 8))
            for name, kind in key:
                attributes.append((ord("N") + kind, text(name)))
        return class_index[key]

    # Records as [object index, attribute index, child byte, value offset, child offset]; each
    # node's children are given one block at the end as the walk reaches the node.
    records = []
    pending = []

    def add(record, value):
        records.append(record)
        if isinstance(value, (dict, list)):
            pending.append((len(records) - 1, value))

    add([class_of(document), -1, len(document), text(""), 0], document)
    while pending:
        index, value = pending.pop(0)
        if len(value) > 255:
            raise ValueError("a node of the binary form holds 255 children at most")
        records[index][2] = len(value)
        records[index][4] = len(records) * 16 if value else 0
        if isinstance(value, dict):
            owner = class_of(value)
            for position, (name, member) in enumerate(value.items()):
                add([owner, position, 0, text(axon_text(member)), 0], member)
        else:
            for element in value:
                if isinstance(element, dict):
                    add([class_of(element), -1, 0, text(""), 0], element)
                elif isinstance(element, list):
                    add([-1, -1, 0, text(""), 0], element)
                else:
                    add([-1, 0, axon_kind(element), text(axon_text(element)), text("")], element)
    body = bytearray()
    for name, first in classes:
        body += struct.pack("<III", 0, name, first)
    attribute_area = len(body)
    for letter, name in attributes:
        body += struct.pack("<B3xI", letter, name)
    node_area = len(body)
    for obj, attr, children, value, child in records:
        body += struct.pack("<hhB3xII", obj, attr, children, value, child)
    string_area = len(body)
    body += strings
    stored = zlib.compress(bytes(body))
    header = bytes(64) + struct.pack("<IIIIII", len(body), len(stored), 0, attribute_area, node_area, string_area)
    return header + stored


# The studio scene's armature: a body with an arm, two movements ("swing" moves the arm and
# fires "swing_top" at its height, "hop" lifts the body and fires "hop_top"), in the
# editor's JSON export form, with its sprite sheet beside it.
ARMATURE = "demo_hero"
ARMATURE_BINARY = "demo_hero_binary"
ARMATURE_PARTS = {
    # frame -> (size, colour)
    "body.png": ((64, 96), (90, 170, 110)),
    "arm.png": ((72, 20), (240, 200, 80)),
    "head.png": ((48, 48), (250, 210, 180)),
}
# The parts side by side, 4 pixels apart.
ARMATURE_SHEET = (sum(size[0] + 4 for size, _ in ARMATURE_PARTS.values()), 100)


def armature_part(name):
    (w, h), colour = ARMATURE_PARTS[name]
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    if name == "head.png":
        draw.ellipse((0, 0, w - 1, h - 1), fill=colour + (255,), outline=(40, 40, 40, 255), width=2)
    else:
        draw.rounded_rectangle((0, 0, w - 1, h - 1), radius=min(w, h) // 3, fill=colour + (255,),
                               outline=(40, 40, 40, 255), width=2)
    return img


def frame_record(**values):
    frame = {"x": 0.0, "y": 0.0, "z": 0, "cX": 1.0, "cY": 1.0, "kX": 0.0, "kY": 0.0, "dI": 0, "tweenFrame": True}
    frame.update(values)
    return frame


def write_armature(out):
    folder = os.path.join(out, "armatures")
    os.makedirs(folder, exist_ok=True)
    sheet = Image.new("RGBA", ARMATURE_SHEET, (0, 0, 0, 0))
    frames = {}
    x = 0
    for name in ARMATURE_PARTS:
        part = armature_part(name)
        sheet.paste(part, (x, 0))
        w, h = part.size
        frames[name] = {"frame": f"{{{{{x},0}},{{{w},{h}}}}}", "offset": "{0,0}", "rotated": False,
                        "sourceColorRect": f"{{{{0,0}},{{{w},{h}}}}}", "sourceSize": f"{{{w},{h}}}"}
        x += w + 4
    sheet.save(os.path.join(folder, f"{ARMATURE}0.png"))
    with open(os.path.join(folder, f"{ARMATURE}0.plist"), "wb") as f:
        plistlib.dump({"frames": frames, "metadata": {
            "format": 2, "realTextureFileName": f"{ARMATURE}0.png", "textureFileName": f"{ARMATURE}0.png",
            "size": f"{{{ARMATURE_SHEET[0]},{ARMATURE_SHEET[1]}}}"}}, f)

    def bone(name, parent, x, y, z, skin_x, skin_y):
        return {"name": name, "parent": parent, "x": x, "y": y, "z": z, "kX": 0.0, "kY": 0.0, "cX": 1.0,
                "cY": 1.0, "display_data": [{"displayType": 0, "name": name + ".png", "skin_data": [
                    {"x": skin_x, "y": skin_y, "cX": 1.0, "cY": 1.0, "kX": 0.0, "kY": 0.0}]}]}

    def still(name, duration):
        return {"name": name, "dl": 0.0, "frame_data": [frame_record(fi=0), frame_record(fi=duration)]}

    swing = {"name": "swing", "dr": 30, "lp": False, "to": 6, "drTW": 30, "twE": 0, "sc": 1.0, "mov_bone_data": [
        still("body", 30), still("head", 30),
        {"name": "arm", "dl": 0.0, "frame_data": [
            frame_record(fi=0), frame_record(fi=15, kX=-1.3, kY=-1.3, evt="swing_top"), frame_record(fi=30)]},
    ]}
    hop = {"name": "hop", "dr": 24, "lp": False, "to": 6, "drTW": 24, "twE": 0, "sc": 1.0, "mov_bone_data": [
        {"name": "body", "dl": 0.0, "frame_data": [
            frame_record(fi=0), frame_record(fi=12, y=70.0, evt="hop_top"), frame_record(fi=24)]},
        still("head", 24), still("arm", 24),
    ]}
    document = {
        "content_scale": 1.0,
        "armature_data": [{"name": ARMATURE, "version": 1.1, "bone_data": [
            bone("body", "", 0.0, 0.0, 0, 0.0, 0.0),
            bone("head", "body", 0.0, 70.0, 1, 0.0, 0.0),
            bone("arm", "body", 10.0, 25.0, 2, 30.0, 0.0),
        ]}],
        "animation_data": [{"name": ARMATURE, "mov_data": [swing, hop]}],
        "texture_data": [{"name": name[:-4], "width": float(size[0]), "height": float(size[1]), "pX": 0.5,
                          "pY": 0.5} for name, (size, _) in ARMATURE_PARTS.items()],
        "config_file_path": [f"{ARMATURE}0.plist"],
    }
    with open(os.path.join(folder, f"{ARMATURE}.ExportJson"), "w") as f:
        json.dump(document, f, indent=1)
    # The same armature in the binary form, under a name of its own. Its reader takes some
    # members by place: an armature's version, name and bones are its members 1 to 3, and a
    # sprite display's name, type and skins its members 0 to 2.
    binary = dict(document)
    armature = document["armature_data"][0]
    binary["armature_data"] = [{"strVersion": str(armature["version"]), "version": armature["version"],
                                "name": ARMATURE_BINARY, "bone_data": [
        dict(b, display_data=[{"name": d["name"], "displayType": d["displayType"], "skin_data": d["skin_data"]}
                              for d in b["display_data"]]) for b in armature["bone_data"]]}]
    binary["animation_data"] = [dict(document["animation_data"][0], name=ARMATURE_BINARY)]
    with open(os.path.join(folder, f"{ARMATURE_BINARY}.csb"), "wb") as f:
        f.write(write_axon(binary))


# The studio scene's timeline: three gems under a node; the editor's animation of the file
# moves the first, pulses the second and turns the third over 60 frames, and fires the frame
# event "gem_turn" at frame 30.
TIMELINE_SCHEMA = """include "LayoutFile.fbs";
namespace demo;
table RootOptions { data: axstudio.fbs.NodeOptions (id: 0); }
table SpriteTreeOptions { data: axstudio.fbs.SpriteOptions (id: 0); }
table SpriteTree { classname: string (id: 0); children: [SpriteTree] (id: 1);
                   options: SpriteTreeOptions (id: 2); customClassName: string (id: 3); }
table RootTree { classname: string (id: 0); children: [SpriteTree] (id: 1);
                 options: RootOptions (id: 2); customClassName: string (id: 3); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: RootTree (id: 3); action: axstudio.fbs.NodeAction (id: 4);
             animationList: [axstudio.fbs.AnimationInfo] (id: 5); }
root_type Root;
"""
TIMELINE_FRAMES = 60
TIMELINE_EVENT = "gem_turn"
GEM_SIZE = 40


def write_gem(out):
    gem = Image.new("RGBA", (GEM_SIZE, GEM_SIZE), (0, 0, 0, 0))
    half = GEM_SIZE / 2
    ImageDraw.Draw(gem).polygon([(half, 1), (GEM_SIZE - 2, half), (half, GEM_SIZE - 2), (1, half)],
                                fill=(120, 220, 255, 255), outline=(255, 255, 255, 255))
    gem.save(os.path.join(out, "assets", "gem.png"))


def write_timeline_layout(out, schema_dir):
    def gem(tag, x, y):
        return {"classname": "Sprite", "options": {"data": {
            "nodeOptions": {"name": f"gem{tag}", "tag": tag, "actionTag": tag, "position": {"x": x, "y": y},
                            "anchorPoint": {"x": 0.5, "y": 0.5}, "scale": {"x": 1, "y": 1},
                            "size": {"x": GEM_SIZE, "y": GEM_SIZE}},
            "fileNameData": {"path": "assets/gem.png", "plistFile": "", "resourceType": 0},
        }}}

    def point(index, x, y):
        return {"pointFrame": {"frameIndex": index, "tween": True, "position": {"x": x, "y": y}}}

    def scale(index, value):
        return {"scaleFrame": {"frameIndex": index, "tween": True, "scale": {"x": value, "y": value}}}

    last = TIMELINE_FRAMES
    document = {
        "version": "10.0.3000.0",
        "nodeTree": {
            "classname": "Node",
            "options": {"data": {"name": "timeline", "size": {"x": 600, "y": 200}, "scale": {"x": 1, "y": 1}}},
            "children": [gem(11, 60, 160), gem(12, 300, 60), gem(13, 540, 60)],
        },
        "action": {"duration": last, "speed": 1.0, "timelines": [
            {"property": "Position", "actionTag": 11,
             "frames": [point(0, 60, 160), point(last // 2, 540, 160), point(last, 60, 160)]},
            {"property": "Scale", "actionTag": 12, "frames": [scale(0, 1.0), scale(last // 2, 1.8), scale(last, 1.0)]},
            {"property": "RotationSkew", "actionTag": 13,
             "frames": [scale(0, 0.0), scale(last, 360.0)]},
            {"property": "FrameEvent", "actionTag": 11,
             "frames": [{"eventFrame": {"frameIndex": last // 2, "tween": False, "value": TIMELINE_EVENT}}]},
        ]},
        "animationList": [{"name": "loop", "startIndex": 0, "endIndex": last}],
    }
    compile_layout(out, schema_dir, TIMELINE_SCHEMA, document, "timeline")


# The network scene's messages: a head that says what the body holds, and a chat line.
DEMO_PROTO = """syntax = "proto3";
package demo;
// The head of every message the network scene sends: what its body holds.
message Head {
  enum Kind { KIND_NONE = 0; TEXT = 1; CHAT = 2; }
  Kind kind = 1;
  uint32 seq = 2;
}
// A chat line, the body of a CHAT message.
message Chat {
  string from = 1;
  string text = 2;
}
"""


def write_descriptor_set(out):
    os.makedirs(os.path.join(out, "proto"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "demo.proto"), "w") as f:
            f.write(DEMO_PROTO)
        try:
            subprocess.run(["protoc", "--include_imports", "-I", work,
                            "--descriptor_set_out=" + os.path.join(out, "proto", "demo.pb"),
                            os.path.join(work, "demo.proto")], check=True)
        except FileNotFoundError:
            sys.exit("make-demo-assets: protoc is missing: install the Debian package protobuf-compiler")
        except subprocess.CalledProcessError as e:
            sys.exit(f"make-demo-assets: protoc could not compile the demo's messages ({e})")


# The update scene's module: the package ships version 1.0.0.0 of a picture and a text; the
# update server's folder holds version 1.0.1.0 with both changed. The module's name begins
# with "dev", so its manager counts equal versions as up to date (a normal module would take
# the same version again as an update).
UPDATE_MODULE = "devdemo"
UPDATE_MANIFEST = "vk_mod_dev_project.manifest"
UPDATE_VERSION_FILE = "vk_mod_dev_version.manifest"
UPDATE_PICTURE = "demo_update/picture.png"
UPDATE_NOTE = "demo_update/note.txt"
UPDATE_OLD = ("1.0.0.0", (70, 90, 160), "1.0.0", "the text the package shipped")
UPDATE_NEW = ("1.0.1.0", (240, 140, 40), "1.0.1", "the text the update brought")
UPDATE_PICTURE_SIZE = (200, 120)


def update_picture(colour, text):
    img = Image.new("RGBA", UPDATE_PICTURE_SIZE, colour + (255,))
    draw = ImageDraw.Draw(img)
    draw.rectangle((0, 0, UPDATE_PICTURE_SIZE[0] - 1, UPDATE_PICTURE_SIZE[1] - 1), outline=(255, 255, 255, 255),
                   width=3)
    draw.text((UPDATE_PICTURE_SIZE[0] / 2, UPDATE_PICTURE_SIZE[1] / 2), text, font=font("DejaVuSans-Bold.ttf", 40),
              fill=(255, 255, 255, 255), anchor="mm")
    return img


def write_update_module(root, release, with_manifests_at):
    """Writes the module's two assets under root and its manifests at with_manifests_at."""
    version, colour, label, note = release
    files = {}
    picture = os.path.join(root, UPDATE_PICTURE)
    os.makedirs(os.path.dirname(picture), exist_ok=True)
    update_picture(colour, label).save(picture)
    with open(os.path.join(root, UPDATE_NOTE), "w") as f:
        f.write(note + "\n")
    for key in (UPDATE_PICTURE, UPDATE_NOTE):
        with open(os.path.join(root, key), "rb") as f:
            data = f.read()
        files[key] = {"md5": hashlib.md5(data).hexdigest(), "size": len(data)}
    # No URLs: the manager derives them from the server address the scene gives it.
    project = {"version": version, "engineVersion": "vorn demo", "assets": files, "searchPaths": []}
    with open(os.path.join(with_manifests_at, UPDATE_MANIFEST), "w") as f:
        json.dump(project, f, indent=1)
    return {"version": version, "engineVersion": "vorn demo"}


def write_update(out, server):
    write_update_module(out, UPDATE_OLD, out)
    if os.path.isdir(server):
        shutil.rmtree(server)
    assets = os.path.join(server, "assets")
    os.makedirs(assets)
    version = write_update_module(assets, UPDATE_NEW, server)
    with open(os.path.join(server, UPDATE_VERSION_FILE), "w") as f:
        json.dump(version, f, indent=1)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make-demo-assets.py <resource folder> <layout schema folder> <update server folder>")
    out, schema_dir, server = sys.argv[1], sys.argv[2], sys.argv[3]
    for sub in ("assets", "fonts", os.path.join("res", "public")):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    write_sheet(out)
    write_buttons(out)
    write_tone(out)
    write_icon(out)
    write_menu_buttons(out)
    write_menu_layout(out, schema_dir)
    write_bitmap_font(out)
    write_widget_images(out)
    write_tile_map(out)
    write_world_map(out)
    write_music(out)
    write_armature(out)
    write_gem(out)
    write_timeline_layout(out, schema_dir)
    write_descriptor_set(out)
    write_update(out, server)
    font("DejaVuSans.ttf", 12)
    shutil.copyfile(os.path.join(FONT_DIR, "DejaVuSans.ttf"), os.path.join(out, "fonts", "DejaVuSans.ttf"))


if __name__ == "__main__":
    main()
