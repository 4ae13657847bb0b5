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

usage: make-demo-assets.py <resource folder>

Runs under Debian's /usr/bin/python3 with python3-pil; nothing it writes is kept in the
repository.
"""
import math
import os
import plistlib
import shutil
import struct
import sys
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


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-demo-assets.py <resource folder>")
    out = sys.argv[1]
    for sub in ("assets", "fonts", os.path.join("res", "public")):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    write_sheet(out)
    write_buttons(out)
    write_tone(out)
    write_icon(out)
    font("DejaVuSans.ttf", 12)
    shutil.copyfile(os.path.join(FONT_DIR, "DejaVuSans.ttf"), os.path.join(out, "fonts", "DejaVuSans.ttf"))


if __name__ == "__main__":
    main()
