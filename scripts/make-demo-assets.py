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
                                            the layout schema: a node of six buttons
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

usage: make-demo-assets.py <resource folder> <layout schema folder>

Runs under Debian's /usr/bin/python3 with python3-pil; nothing it writes is kept in the
repository.
"""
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


MENU_BUTTON_SIZE = (360, 64)
# The menu's scenes in their order: (name, button text). The layout places them in one
# column, top down, from MENU_TOP in steps of MENU_STEP (design units, from the bottom).
MENU_SCENES = [
    ("sprites", "Sprites and actions"),
    ("text", "Text"),
    ("widgets", "Widgets"),
    ("tilemap", "Tile map and particles"),
    ("world", "Map world"),
    ("audio", "Audio"),
]
MENU_X = 640
MENU_TOP = 540
MENU_STEP = 84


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
    os.makedirs(os.path.join(out, "layouts"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        schema = os.path.join(work, "menu.fbs")
        source = os.path.join(work, "menu.json")
        with open(schema, "w") as f:
            f.write(MENU_SCHEMA)
        with open(source, "w") as f:
            json.dump(document, f)
        try:
            subprocess.run(["flatc", "-b", "--no-warnings", "-I", schema_dir, "-o", work, schema, source],
                           check=True)
        except FileNotFoundError:
            sys.exit("make-demo-assets: flatc is missing: install the Debian package flatbuffers-compiler")
        except subprocess.CalledProcessError as e:
            sys.exit(f"make-demo-assets: flatc could not compile the menu's layout ({e})")
        shutil.copyfile(os.path.join(work, "menu.bin"), os.path.join(out, "layouts", "menu.csb"))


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


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-demo-assets.py <resource folder> <layout schema folder>")
    out, schema_dir = sys.argv[1], sys.argv[2]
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
    font("DejaVuSans.ttf", 12)
    shutil.copyfile(os.path.join(FONT_DIR, "DejaVuSans.ttf"), os.path.join(out, "fonts", "DejaVuSans.ttf"))


if __name__ == "__main__":
    main()
