"""Writes the loader's atlas fixtures from images made by outside tools.

  table IMAGE OUT LINES...     IMAGE's bytes, then a header line and LINES, each ending CR LF
  bigpng OUT W H               a PNG whose header claims W x H pixels over one row of data
  container IMAGE OUT N REC... a frame-image container: header with N, records "name|x|y|w|h|ox|oy|uw|uh|rot",
                               then IMAGE's bytes (IMAGE "-" for none)
"""
import struct
import sys
import zlib


def read(path):
    if path == "-":
        return b""
    with open(path, "rb") as f:
        return f.read()


def table(image, out, lines):
    body = b"header\r\n" + b"".join(line.encode() + b"\r\n" for line in lines)
    with open(out, "wb") as f:
        f.write(read(image) + body)


def container(image, out, count, records):
    head = b"vkframeimage\0\0\0\0" + struct.pack("<iiii", 1, 0, 20240919, count)
    body = b""
    for record in records:
        fields = record.split("|")
        body += fields[0].encode().ljust(32, b"\0")[:32]
        body += struct.pack("<9i", *(int(v) for v in fields[1:10]))
    with open(out, "wb") as f:
        f.write(head + body + read(image))


def big_png(out, width, height):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    rows = zlib.compress(b"\0" + b"\x7f" * (4 * min(width, 64)))
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", rows) + chunk(b"IEND", b""))


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "table":
        table(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif command == "bigpng":
        big_png(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "container":
        container(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:])
