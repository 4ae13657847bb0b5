"""Writes ".map" files from the format's own tables, for the map tests.

  map_file.py write OUT SPEC    SPEC is JSON: width, height, kind (byte 28), optional
                                 "truncate" (bytes cut off the end) and "cells", a list of
                                 {"row", "column"} (grid coordinates, row 0 at the top) with
                                 any of u0, u2, u4 (16-bit fields) and b6 ... b13 (bytes).
"""
import json
import struct
import sys

HEADER = 52


def cell_size(kind):
    return {2: 14, 6: 36}.get(kind, 12)


def header(width, height, kind):
    # The bytes that carry no meaning are filled, so a reader that used them would show.
    return struct.pack('<HH', width, height) + b'\xab' * 24 + struct.pack('<B', kind) + b'\xcd' * 23


def record(kind, fields):
    body = struct.pack('<HHHBBBBBB', fields.get('u0', 0), fields.get('u2', 0), fields.get('u4', 0),
                       fields.get('b6', 0), fields.get('b7', 0), fields.get('b8', 0), fields.get('b9', 0),
                       fields.get('b10', 0), fields.get('b11', 0))
    size = cell_size(kind)
    if size >= 14:
        body += struct.pack('<BB', fields.get('b12', 0), fields.get('b13', 0))
    if size == 36:
        body += b'\xef' * 22
    assert len(body) == size
    return body


def build(spec):
    width, height, kind = spec['width'], spec['height'], spec.get('kind', 0)
    cells = {}
    for cell in spec.get('cells', []):
        cells[(cell['row'], cell['column'])] = cell
    # Column by column, each from the top row down.
    body = b''.join(record(kind, cells.get((row, column), {}))
                    for column in range(width) for row in range(height))
    data = header(width, height, kind) + body
    cut = spec.get('truncate', 0)
    return data[:len(data) - cut] if cut else data


def main():
    if len(sys.argv) != 4 or sys.argv[1] != 'write':
        sys.exit(__doc__)
    with open(sys.argv[2], 'wb') as out:
        out.write(build(json.loads(sys.argv[3])))


if __name__ == '__main__':
    main()
