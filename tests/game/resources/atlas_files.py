"""Writes the loader's atlas fixtures from images made by outside tools.

  table IMAGE OUT LINES...     IMAGE's bytes, then a header line and LINES, each ending CR LF
  container IMAGE OUT N REC... a frame-image container: header with N, records "name|x|y|w|h|ox|oy|uw|uh|rot",
                               then IMAGE's bytes (IMAGE "-" for none)
"""
import struct
import sys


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


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "table":
        table(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif command == "container":
        container(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:])
