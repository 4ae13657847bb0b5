#!/usr/bin/env python3
"""Writes a zip whose entries all share one deflated stream of zeros.

Usage: shared_stream_zip.py OUT ENTRIES MIB [PASSWORD [DECLARED]]

Every central directory record points at the one local header, so the archive stays the
size of one stream while it unpacks to ENTRIES times MIB MiB. With PASSWORD the stream is
encrypted with the traditional zip encryption; DECLARED then replaces the uncompressed size
the headers give (the bytes the stream really holds stay MIB MiB).
"""

import os
import struct
import sys
import zlib


def crypt_update(keys, byte):
    keys[0] = zlib.crc32(bytes([byte]), keys[0] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF
    keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
    keys[2] = zlib.crc32(bytes([keys[1] >> 24]), keys[2] ^ 0xFFFFFFFF) ^ 0xFFFFFFFF


def encrypt(password, crc, data):
    keys = [0x12345678, 0x23456789, 0x34567890]
    for byte in password.encode():
        crypt_update(keys, byte)
    out = bytearray()
    for plain in os.urandom(11) + bytes([crc >> 24]) + data:
        temp = (keys[2] | 2) & 0xFFFF
        out.append(plain ^ (((temp * (temp ^ 1)) >> 8) & 0xFF))
        crypt_update(keys, plain)
    return bytes(out)


def main():
    out, entries, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    password = sys.argv[4] if len(sys.argv) > 4 else ""
    data = bytes(mib << 20)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    stream = deflate.compress(data) + deflate.flush()
    crc = zlib.crc32(data)
    declared = int(sys.argv[5]) if len(sys.argv) > 5 else len(data)
    flag = 0
    if password:
        stream = encrypt(password, crc, stream)
        flag = 1
    name = b"e0000.bin"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flag, 8, 0, 0, crc, len(stream), declared,
                        len(name), 0) + name
    body = local + stream
    directory = b""
    for i in range(entries):
        entry = b"e%04d.bin" % i
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flag, 8, 0, 0, crc, len(stream),
                                 declared, len(entry), 0, 0, 0, 0, 0, 0) + entry
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(directory), len(body), 0)
    with open(out, "wb") as f:
        f.write(body + directory + end)


main()
