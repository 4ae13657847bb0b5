# The page a shelf packer should make: a 2048x2048 transparent page with each image pasted at
# its offset, colours premultiplied by alpha as the engine's PNG reader does: (c * (a + 1)) >> 8
# for RGBA, (g * a + 1) >> 8 for grey-alpha.
# Usage: atlas_composite.py out.rgba image x y [image x y ...]
import sys

from PIL import Image

page = bytearray(2048 * 2048 * 4)
args = sys.argv[2:]
for i in range(0, len(args), 3):
    image = Image.open(args[i])
    mode = image.mode
    image = image.convert("RGBA")
    x, y = int(args[i + 1]), int(args[i + 2])
    pixels = image.tobytes()
    w, h = image.size
    for row in range(h):
        line = bytearray(pixels[row * w * 4:(row + 1) * w * 4])
        if mode == "LA":
            for p in range(0, len(line), 4):
                g = (line[p] * line[p + 3] + 1) >> 8
                line[p] = line[p + 1] = line[p + 2] = g
        elif mode == "RGBA":
            for p in range(0, len(line), 4):
                a = line[p + 3] + 1
                line[p] = (line[p] * a) >> 8
                line[p + 1] = (line[p + 1] * a) >> 8
                line[p + 2] = (line[p + 2] * a) >> 8
        start = ((y + row) * 2048 + x) * 4
        page[start:start + w * 4] = line
open(sys.argv[1], "wb").write(page)
