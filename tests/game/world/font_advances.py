# The advance width of each character of a text, from the font's hmtx table scaled to a
# size in points, one per line. Usage: font_advances.py font.ttf size text
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
size = float(sys.argv[2])
scale = size / font["head"].unitsPerEm
cmap = font.getBestCmap()
for character in sys.argv[3]:
    glyph = cmap.get(ord(character))
    print(font["hmtx"][glyph][0] * scale if glyph else 0.0)
