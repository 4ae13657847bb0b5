#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/, one small valid input a file.

Every seed comes from an outside tool (ImageMagick, Python's plistlib, zipfile, gzip, zlib, json,
xml.etree, http.cookies and struct, the openssl, sox, oggenc, opusenc, lame, zip, lz4 and protoc
commands), never from our own writers, so the fuzzers start from what the real producers of
these files emit. Run at build time; nothing made here is committed.
"""
import base64
import gzip
import hashlib
import http.cookies
import json
import io
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, check=True, stdout=subprocess.PIPE).stdout


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"make-seeds: {name} is missing: install the Debian package {package}")
    return path


def game_data(out):
    """The game's own formats: wire frames packed as the tests' game server packs them, manifests
    by the json module in the shapes of the resource tests, web-resource indexes and map files by
    the tests' own format writers (tests/game/resources/webres_index.py, tests/game/world/map_file.py),
    properties files in the shape of the material fixtures."""
    here = os.path.dirname(os.path.abspath(__file__))
    # The first byte of a wire-frame seed: bit 0 connected, bit 1 a data frame sent, bits 2-7 the read size.
    magic, sender, key_constant = 0xB9B9B9B9, 0x1234, 0x91E7
    key = hashlib.md5(struct.pack("<HH", sender, key_constant)).digest()

    def game_frame(kind, param, head, body, masked=True):
        payload = head + body
        if masked and kind == 3:
            payload = bytes(b ^ key[i % 16] for i, b in enumerate(payload))
        return struct.pack("<IIHHHH", magic, len(payload), kind, param, len(head), 0) + payload

    messages = b"".join(game_frame(3, sender, bytes([0x0A, i, 0x02]), bytes((i * 7 + j) & 0xFF for j in range(40)))
                        for i in range(3))
    control = (game_frame(1, 0, b"", b"") + game_frame(2, 5, b"", b"") + game_frame(2, 6, b"", b"") +
               game_frame(2, 7, b"", b""))
    for name, setting, frames in (("idle-whole", 0x00, messages),
                                  ("connected-bytes", 0x01 | 1 << 2, control + messages),
                                  ("unmasked-pieces", 0x03 | 13 << 2, messages + control),
                                  ("large-body", 0x03, game_frame(3, sender, bytes(4), bytes(range(256)) * 150)),
                                  ("bad-magic", 0x01 | 7 << 2, messages[:59] + b"XXXX" + bytes(12))):
        write(out, "fuzz_wireframes", name, bytes([setting]) + frames)

    project = {"packageUrl": "http://cdn.example.com/mod", "remoteManifestUrl": "http://cdn.example.com/p.manifest",
               "remoteVersionUrl": "http://cdn.example.com/v.manifest", "version": "1.2.4.0",
               "engineVersion": "zadodi1.0", "groupVersions": {"1": "1.0", "2": "2.6"},
               "searchPaths": ["res", "../outside", "lua/"],
               "assets": {"res/a.png": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 10},
                          "lua/main.lua": {"md5": "changed", "compressed": True, "downloadState": 1},
                          "res/new.png": {"md5": "n", "size": 2048, "downloadState": 0},
                          "odd": 5, "/abs.png": {"md5": "x", "path": "../../etc/passwd", "downloadState": 1}}}
    version = {"version": "1.2.4.0", "groupVersions": {"1": "1.0", "2": 3}, "engineVersion": "zadodi1.0"}
    for name, document, version_document in (("update", project, version),
                                             ("same", {"version": "1.2.3.4", "assets": {}}, {"version": "1.2.3.4"}),
                                             ("older", dict(project, version="0.9"), {"version": " 1 . 2"})):
        write(out, "fuzz_manifest", name, json.dumps(document, indent=2).encode() + b"\0" +
              json.dumps(version_document).encode())

    sys.path.insert(0, os.path.join(here, "..", "tests", "game", "resources"))
    import webres_index
    groups = [{"name": "scene/uiminimap", "paths": ["scene/uiminimap/1001.png", "scene/uiminimap/1002.png"]},
              {"name": "map", "paths": ["map/1.map", "map/2.map"]},
              {"name": "res\\win", "paths": ["res\\win\\a.png"]}]
    for name, setting, lookup, spec in (("project", 0, "map/2.map", {"groups": groups}),
                                        ("cache", 1, "scene/uiminimap/1002.png", {"groups": groups}),
                                        ("empty", 0, "a.png", {"groups": []}),
                                        ("truncated", 1, "map/1.map", {"groups": groups, "truncate": 200})):
        write(out, "fuzz_webindex", name, bytes([setting]) + lookup.encode() + b"\0" + webres_index.build(spec))

    sys.path.insert(0, os.path.join(here, "..", "tests", "game", "world"))
    import map_file
    cells = [{"row": 0, "column": 0, "u0": 3, "u2": 2, "u4": 0x8005, "b6": 0x81, "b7": 4, "b8": 0x83, "b9": 2,
              "b10": 1, "b11": 9, "b12": 1, "b13": 2},
             {"row": 1, "column": 2, "u0": 0x8001, "u4": 1},
             {"row": 3, "column": 1, "u4": 0x8000}, {"row": 2, "column": 3, "u0": 0x8000}]
    for name, kind in (("plain", 0), ("tile-files", 2), ("wide-cells", 6)):
        write(out, "fuzz_mapfile", name, map_file.build({"width": 4, "height": 5, "kind": kind, "cells": cells}))
    write(out, "fuzz_mapfile", "one-cell", map_file.build({"width": 1, "height": 1}))

    material = ("// a material\n${tint} = 1,0.5,0.25,1\nmaterial base\n{\n    u_color = ${tint}\n"
                "    technique t\n    {\n        pass p\n        {\n            shader\n            {\n"
                "                vertexShader = a.vert\n                defines = A;B\n            }\n"
                "            renderState\n            {\n                blend = true\n"
                "                depthFunc = LEQUAL\n            }\n        }\n    }\n}\n"
                "material shiny : base\n{\n    u_matrix = 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1\n    technique t\n"
                "    {\n        pass p { }\n    }\n}\n")
    write(out, "fuzz_properties", "material", material.encode())
    write(out, "fuzz_properties", "values",
          b"/* typed values\n */\nv2 = 1,2\nnum = -3.5\nrgb = #FF8000\nrgba = #FF800040\naxis = 0,0,2,90\n"
          b"flag = true\nint = 42abc\nhuge = 1e39\nn id\r\n{\r\nk = v\r\n}\r\nbox x {}\n")
    write(out, "fuzz_properties", "chain", b"a : c { x = 1 }\nb : a { y = 2 }\nc : b { z = 3 }\nd : a\n{\n}\n")


def images(out, work):
    convert = shutil.which("convert")
    if convert is None:
        sys.exit("make-seeds: ImageMagick's convert is missing: install the Debian package imagemagick")
    pictures = {
        "gradient": ["-size", "8x6", "gradient:red-blue"],
        "alpha": ["-size", "5x5", "xc:none", "-fill", "#30c0f080", "-draw", "rectangle 1,1 3,3"],
        "gray": ["-size", "7x3", "gradient:black-white", "-colorspace", "Gray"],
    }
    formats = {
        "png": [("png", []), ("png8", ["PNG8:"]), ("png16", ["PNG48:"])],
        "jpeg": [("jpg", []), ("progressive", ["-interlace", "Plane"])],
        "webp": [("lossy", ["-quality", "50"]), ("lossless", ["-define", "webp:lossless=true"])],
        "bmp": [("bmp3", ["BMP3:"]), ("bmp4", ["BMP:"])],
        "tga": [("tga", []), ("rle", ["-compress", "RLE"])],
    }
    extension = {"png": "png", "jpeg": "jpg", "webp": "webp", "bmp": "bmp", "tga": "tga"}
    for target, variants in formats.items():
        for picture, source in pictures.items():
            for variant, options in variants:
                prefix = ""
                extra = []
                for option in options:
                    if option.endswith(":"):
                        prefix = option
                    else:
                        extra.append(option)
                path = os.path.join(work, f"{picture}-{variant}.{extension[target]}")
                run(convert, *source, *extra, prefix + path)
                with open(path, "rb") as f:
                    data = f.read()
                write(out, f"fuzz_{target}", f"{picture}-{variant}", data)
                # The sniffing path sees every format, plain and wrapped in gzip.
                write(out, "fuzz_image", f"{target}-{picture}-{variant}", data)
                if variant in ("png", "jpg", "lossy"):
                    write(out, "fuzz_image", f"{target}-{picture}-gz", gzip.compress(data))
                    # A CCZ! container (big-endian header, zlib stream) around the same bytes.
                    ccz = b"CCZ!" + struct.pack(">HHII", 0, 2, 0, len(data)) + zlib.compress(data)
                    write(out, "fuzz_image", f"{target}-{picture}-ccz", ccz)


def compressed_textures(out, work):
    """Block-compressed containers from the outside encoders, small so that mutations reach
    every level walk: ASTC, PKM (ETC1), DDS (DXT1/3/5) and KTX/PVR wrappers around them."""
    source = os.path.join(work, "texture.png")
    run(tool("convert", "imagemagick"), "-size", "12x10", "gradient:red-blue", "-alpha", "set",
        "-channel", "A", "-evaluate", "set", "60%", source)
    astcenc = tool("astcenc", "astcenc")
    for footprint in ("4x4", "6x6", "8x5", "12x12"):
        path = os.path.join(work, f"texture-{footprint}.astc")
        run(astcenc, "-cl", source, path, footprint, "-fast")
        with open(path, "rb") as f:
            write(out, "fuzz_image", f"astc-{footprint}", f.read())
    pkm = os.path.join(work, "texture.pkm")
    run(tool("etc1tool", "etc1tool"), source, "--encode", "-o", pkm)
    with open(pkm, "rb") as f:
        etc1 = f.read()
    write(out, "fuzz_image", "pkm-etc1", etc1)
    nvcompress = tool("nvcompress", "libnvtt-bin")
    for option in ("-bc1", "-bc2", "-bc3"):
        path = os.path.join(work, f"texture{option}.dds")
        run(nvcompress, option, source, path)
        with open(path, "rb") as f:
            write(out, "fuzz_image", f"dds{option}", f.read())

    def ktx(internal_format, width, height, levels):
        header = (b"\xabKTX 11\xbb\r\n\x1a\n" + struct.pack("<13I", 0x04030201, 0, 1, 0, internal_format,
                  0, width, height, 0, 0, 1, len(levels), 0))
        return header + b"".join(struct.pack("<I", len(level)) + level for level in levels)

    blocks = etc1[16:]
    write(out, "fuzz_image", "ktx-etc1", ktx(0x8D64, 12, 10, [blocks]))
    write(out, "fuzz_image", "ktx-etc2", ktx(0x9274, 12, 10, [blocks]))
    write(out, "fuzz_image", "ktx-atc", ktx(0x8C92, 8, 4, [bytes(range(16)), bytes(range(8)), bytes(8), bytes(8)]))
    write(out, "fuzz_image", "ktx-atc-alpha", ktx(0x87EE, 4, 4, [bytes(range(16)), bytes(16), bytes(16)]))
    write(out, "fuzz_image", "pkm-etc2", b"PKM 20" + struct.pack(">HHHHH", 1, 12, 12, 12, 10) + blocks)
    # PVR version 2 (RGBA8 with its levels) and version 3 (4-bit PVRTC, 15 bytes of metadata).
    pixels = run("convert", source, "-resize", "8x8!", "-depth", "8", "RGBA:-")
    levels = pixels + bytes(4 * 4 * 4 + 2 * 2 * 4 + 4)
    write(out, "fuzz_image", "pvr2-rgba8",
          struct.pack("<11I", 52, 8, 8, 0, 0x12, len(levels), 32, 0, 0, 0, 0) + b"PVR!" + struct.pack("<I", 1)
          + levels)
    write(out, "fuzz_image", "pvr3-pvrtc4",
          b"PVR\x03" + struct.pack("<IQ9I", 0, 3, 0, 0, 8, 8, 1, 1, 1, 2, 15) + bytes(15) + bytes(range(32)) * 2)


def property_lists(out):
    write(out, "fuzz_plist", "map", plistlib.dumps(
        {"name": "hero", "level": 12, "speed": 1.5, "alive": True, "tags": ["a", "b"],
         "nested": {"x": -3, "deep": [{"k": "v"}, [1, 2.5, False]]}, "blob": b"\x00\x01", "empty": ""}))
    write(out, "fuzz_plist", "list", plistlib.dumps([1, "two", 3.0, {"four": [5]}, [], True]))
    write(out, "fuzz_plist", "entities", b'<?xml version="1.0"?><plist><dict><key>a&amp;b</key>'
          b"<string>&lt;&#65;&#x42;&gt; &quot;q&quot;</string></dict></plist>")

    write(out, "fuzz_sax", "plist", plistlib.dumps({"k": [1, 2, {"x": "y"}]}))
    write(out, "fuzz_sax", "tmx", b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE map [<!ENTITY e "x">]>\n'
          b'<map version="1.0" width=\'2\' height="2"><!-- c --><layer name="l"><data>1,2,3,4</data></layer>'
          b"<![CDATA[raw <b>]]><?pi x?></map>")
    write(out, "fuzz_sax", "rich", b"<font color='#ff0000' size=\"12\">red &nbsp;&emsp;<b>bold</b>&#x1F600;</font>")
    write(out, "fuzz_sax", "bom", b"\xef\xbb\xbf<a b='1'c=\"2\">  text  <c/></a>")

    sheet = {
        "frames": {
            "a.png": {"frame": "{{0,0},{4,4}}", "offset": "{0,0}", "rotated": False, "sourceSize": "{4,4}"},
            "b.9.png": {"frame": "{{4,0},{6,6}}", "offset": "{1,-1}", "rotated": True, "sourceSize": "{8,8}"},
        },
        "metadata": {"format": 2, "size": "{16,16}", "textureFileName": "sheet.png"},
    }
    write(out, "fuzz_spritesheet", "format2", plistlib.dumps(sheet))
    write(out, "fuzz_spritesheet", "format0", plistlib.dumps({
        "frames": {"z.png": {"x": 1, "y": 2, "width": 3, "height": 4, "offsetX": 0.5, "offsetY": 0,
                             "originalWidth": -5, "originalHeight": 6}},
        "metadata": {"format": 0}}))
    write(out, "fuzz_spritesheet", "format3", plistlib.dumps({
        "frames": {"p.png": {"spriteSize": "{10,10}", "spriteOffset": "{0,0}", "spriteSourceSize": "{10,10}",
                             "textureRect": "{{0,0},{10,10}}", "textureRotated": False, "aliases": ["q", "r"],
                             "vertices": "0 0 10 0 10 10", "verticesUV": "0 0 10 0 10 10", "triangles": "0 1 2",
                             "anchor": "{0.5,0.5}"}},
        "metadata": {"format": 3, "size": "{20,20}", "pixelFormat": "RGBA4444"}}))

    write(out, "fuzz_animation", "version1", plistlib.dumps({
        "animations": {"walk": {"delay": 0.1, "frames": ["a.png", "b.png", "missing.png"]}}}))
    write(out, "fuzz_animation", "version2", plistlib.dumps({
        "properties": {"format": 2, "spritesheets": ["sheet.plist"]},
        "animations": {"run": {"delayPerUnit": 0.2, "loops": 3, "restoreOriginalFrame": True,
                               "frames": [{"spriteframe": "a.png", "delayUnits": 2, "notification": {"hit": 1}},
                                          {"spriteframe": "b.png", "delayUnits": 1}]}}}))


def archives(out):
    warnings.filterwarnings("ignore", "Duplicate name", UserWarning)
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr(zipfile.ZipInfo("lua/main.lua"), b"print('hi')\n" * 20, zipfile.ZIP_DEFLATED)
        archive.writestr(zipfile.ZipInfo("res/stored.txt"), b"stored bytes", zipfile.ZIP_STORED)
        archive.writestr(zipfile.ZipInfo("lua/"), b"")
    write(out, "fuzz_zip", "two-entries", buffer.getvalue())
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("same", b"first")
        archive.writestr("same", b"second")
    write(out, "fuzz_zip", "duplicate", buffer.getvalue())

    text = b"the quick brown fox jumps over the lazy dog " * 40
    write(out, "fuzz_inflate", "zlib", zlib.compress(text))
    write(out, "fuzz_inflate", "gzip", gzip.compress(text))
    write(out, "fuzz_inflate", "zlib-stored", zlib.compress(b"tiny", 0))

    for version in (0, 2):
        write(out, "fuzz_ccz", f"plain-v{version}",
              b"CCZ!" + struct.pack(">HHII", 0, version, 0, len(text)) + zlib.compress(text))
    # CCZp with the all-zero key: the key stream is XXTEA of zero words under a zero key, which only our
    # reader computes, so the seed is left unscrambled and the fuzzer works from the header.
    write(out, "fuzz_ccz", "scrambled-header", b"CCZp" + struct.pack(">HHII", 0, 0, 0, len(text)) +
          zlib.compress(text))


def encrypted(out, work):
    openssl = shutil.which("openssl")
    if openssl is None:
        sys.exit("make-seeds: the openssl command is missing: install the Debian package openssl")
    folder = os.path.join(out, "fuzz_encrypted")
    os.makedirs(folder, exist_ok=True)
    key_path = os.path.join(out, "fuzz_encrypted.pem")
    public_path = os.path.join(work, "public.pem")
    run(openssl, "genrsa", "-traditional", "-out", key_path, "2048")
    run(openssl, "rsa", "-in", key_path, "-pubout", "-out", public_path)
    for name, plain in (("one-byte", b"x"), ("text", b"local t = {1, 2, 3}\n" * 10)):
        aes_key = os.urandom(16)
        iv = os.urandom(16)
        cipher = run(openssl, "enc", "-aes-128-cbc", "-K", aes_key.hex(), "-iv", iv.hex(), stdin=plain)
        wrapped = run(openssl, "pkeyutl", "-encrypt", "-pubin", "-inkey", public_path,
                      "-pkeyopt", "rsa_padding_mode:oaep", stdin=aes_key)
        header = os.urandom(8) + b"\xf7\x00\x00\x00" + struct.pack("<III", 2024716, 1, len(wrapped))
        write(out, "fuzz_encrypted", f"f7-{name}", header + wrapped + iv + cipher)
        # 0xE1 with the preset key, which is all zero while nothing sets it.
        zero = run(openssl, "enc", "-aes-128-cbc", "-K", "00" * 16, "-iv", iv.hex(), stdin=plain)
        write(out, "fuzz_encrypted", f"e1-{name}", os.urandom(8) + b"\xe1" + bytes(11) + iv + zero)
    write(out, "fuzz_encrypted", "plain", b"a plain resource file, longer than twenty bytes")


def user_defaults(out):
    def field(data):
        length = len(data)
        encoded = bytearray()
        while length >= 128:
            encoded.append((length % 128) + 128)
            length >>= 7
        encoded.append(length)
        return bytes(encoded) + data

    for name, records in (("small", [(b"a", b"b"), (b"volume", b"0.500000"), (b"a", b"c")]),
                          ("long", [(b"k" * 200, b"v" * 300), (b"", b"empty key")])):
        body = b"".join(field(k) + field(v) for k, v in records)
        image = struct.pack(">i", len(records)) + body
        write(out, "fuzz_userdefault", name, image + bytes(4096 - len(image)))


def bitmap_fonts(out):
    write(out, "fuzz_bmfont", "text", (
        'info face="Sample" size=32 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 '
        'padding=1,2,3,4 spacing=1,1 outline=0\n'
        'common lineHeight=40 base=30 scaleW=64 scaleH=64 pages=1 packed=0\n'
        'page id=0 file="sample.png"\n'
        'chars count=3\n'
        'char id=65 x=1 y=2 width=20 height=24 xoffset=-1 yoffset=5 xadvance=19 page=0 chnl=15\n'
        'char id=66 x=22 y=2 width=18 height=24 xoffset=1 yoffset=5 xadvance=20 page=0 chnl=15\n'
        'char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=8 page=0 chnl=15\n'
        'kernings count=1\n'
        'kerning first=65 second=66 amount=-2\n').encode())

    def block(kind, payload):
        return struct.pack("<BI", kind, len(payload)) + payload

    info = struct.pack("<hBBHBBBBBBBB", 24, 0b11000000, 0, 100, 1, 1, 2, 3, 4, 1, 1, 0) + b"Binary\0"
    common = struct.pack("<HHHHHBBBBB", 30, 24, 128, 64, 2, 0, 0, 4, 4, 4)
    pages = b"page0.png\0page1.png\0"
    chars = b"".join(struct.pack("<IHHHHhhhBB", code, code % 7 * 9, 2, 8, 12, -1, 3, 9, code % 2, 15)
                     for code in (32, 65, 66, 0x4E2D))
    kernings = struct.pack("<IIh", 65, 66, -1) + struct.pack("<IIh", 66, 65, 2)
    write(out, "fuzz_bmfont", "binary", b"BMF\x03" + block(1, info) + block(2, common) + block(3, pages) +
          block(4, chars) + block(5, kernings))


def tile_maps(out):
    def element(tag, parent=None, text=None, **attributes):
        node = ElementTree.Element(tag, {k.rstrip("_"): str(v) for k, v in attributes.items()}) \
            if parent is None else ElementTree.SubElement(parent, tag, {k.rstrip("_"): str(v)
                                                                       for k, v in attributes.items()})
        if text is not None:
            node.text = text
        return node

    def tileset(parent, firstgid=None, name="ground"):
        attributes = {"name": name, "tilewidth": 8, "tileheight": 8, "spacing": 1, "margin": 1}
        if firstgid is not None:
            attributes["firstgid"] = firstgid
        node = element("tileset", parent, **attributes)
        element("tileoffset", node, x=1, y=-2)
        element("image", node, source="tiles.png", width=36, height=18)
        tile = element("tile", node, id=1)
        properties = element("properties", tile)
        element("property", properties, name="solid", value="true")
        animation = element("animation", tile)
        element("frame", animation, tileid=1, duration=100)
        element("frame", animation, tileid=2, duration=150)
        return node

    cells = [1, 2, 3, 0x80000001, 0, 2, 1, 0x40000003, 3]
    words = struct.pack("<9I", *cells)
    encodings = {
        "csv": ({"encoding": "csv"}, ",".join(str(c) for c in cells)),
        "base64": ({"encoding": "base64"}, base64.b64encode(words).decode()),
        "zlib": ({"encoding": "base64", "compression": "zlib"}, base64.b64encode(zlib.compress(words)).decode()),
        "gzip": ({"encoding": "base64", "compression": "gzip"}, base64.b64encode(gzip.compress(words)).decode()),
        "xml": (None, None),
    }
    for name, (encoding, text) in encodings.items():
        for external in (False, True):
            root = element("map", version="1.0", orientation="orthogonal", width=3, height=3, tilewidth=8,
                           tileheight=8, renderorder="right-down")
            properties = element("properties", root)
            element("property", properties, name="music", value="sea.ogg")
            if external:
                element("tileset", root, firstgid=1, source="tiles.tsx")
            else:
                tileset(root, firstgid=1)
            layer = element("layer", root, name="ground", width=3, height=3, opacity="0.5", visible=1,
                            offsetx=2, offsety=3)
            if encoding is None:
                data = element("data", layer)
                for cell in cells:
                    element("tile", data, gid=cell)
            else:
                element("data", layer, text=text, **encoding)
            group = element("objectgroup", root, name="things", color="#ff0000")
            thing = element("object", group, id=1, name="door", type="exit", x=8, y=16, width=8, height=8)
            element("properties", thing)
            line = element("object", group, id=2, x=0, y=0)
            element("polyline", line, points="0,0 8,8 16,0")
            shape = element("object", group, id=3, x=4, y=4)
            element("polygon", shape, points="0,0 8,0 4,6")
            element("ellipse", element("object", group, id=4, x=1, y=1, width=3, height=2))
            image = element("imagelayer", root, name="sky")
            element("image", image, source="sky.png")
            document = ElementTree.tostring(root, encoding="utf-8", xml_declaration=True)
            if external:
                document += b"\0" + ElementTree.tostring(tileset(None), encoding="utf-8", xml_declaration=True)
            write(out, "fuzz_tmx", f"{name}-{'external' if external else 'inline'}", document)
    hexagonal = element("map", version="1.0", orientation="hexagonal", width=2, height=2, tilewidth=8,
                        tileheight=8, hexsidelength=4, staggeraxis="y", staggerindex="odd")
    tileset(hexagonal, firstgid=1)
    element("data", element("layer", hexagonal, name="l", width=2, height=2), text="1,2,3,4", encoding="csv")
    write(out, "fuzz_tmx", "hexagonal", ElementTree.tostring(hexagonal, encoding="utf-8", xml_declaration=True))


def particles(out, work):
    path = os.path.join(work, "spark.png")
    run(tool("convert", "imagemagick"), "-size", "4x4", "radial-gradient:white-none", path)
    with open(path, "rb") as f:
        picture = f.read()
    common = {"maxParticles": 40, "angle": 90.0, "angleVariance": 10.0, "duration": -1.0,
              "blendFuncSource": 770, "blendFuncDestination": 771,
              "startColorRed": 1.0, "startColorGreen": 0.5, "startColorBlue": 0.25, "startColorAlpha": 1.0,
              "finishColorRed": 0.0, "finishColorAlpha": 0.0, "startParticleSize": 8.0,
              "startParticleSizeVariance": 2.0, "finishParticleSize": -1.0, "sourcePositionx": 160.0,
              "sourcePositiony": 240.0, "sourcePositionVariancex": 7.0, "rotationStart": 15.0,
              "rotationEndVariance": 25.0, "particleLifespan": 2.0, "particleLifespanVariance": 0.5,
              "yCoordFlipped": -1}
    gravity = dict(common, emitterType=0, gravityx=1.0, gravityy=-2.0, speed=60.0, speedVariance=6.0,
                   radialAcceleration=3.0, tangentialAcceleration=4.0, rotationIsDir=True,
                   textureFileName="spark.png",
                   textureImageData=base64.b64encode(gzip.compress(picture)).decode())
    radius = dict(common, emitterType=1, configName="ring", maxRadius=100, maxRadiusVariance=5.0, minRadius=10,
                  rotatePerSecond=45, rotatePerSecondVariance=2.0, textureFileName="")
    write(out, "fuzz_particle", "gravity", plistlib.dumps(gravity))
    write(out, "fuzz_particle", "radius", plistlib.dumps(radius))
    write(out, "fuzz_particle", "binary", plistlib.dumps(dict(common, emitterType=0), fmt=plistlib.FMT_BINARY))


def sounds(out, work):
    sox = tool("sox", "sox")
    tone = ["synth", "0.05", "sine", "440"]
    for name, options in (("s16-mono", ["-b", "16", "-e", "signed-integer", "-c", "1"]),
                          ("u8-stereo", ["-b", "8", "-e", "unsigned-integer", "-c", "2"]),
                          ("s24", ["-b", "24", "-e", "signed-integer", "-c", "1"]),
                          ("float", ["-b", "32", "-e", "floating-point", "-c", "2"]),
                          ("alaw", ["-e", "a-law", "-c", "1"]),
                          ("ulaw", ["-e", "u-law", "-c", "1"]),
                          ("ima-adpcm", ["-e", "ima-adpcm", "-c", "1"]),
                          ("ms-adpcm", ["-e", "ms-adpcm", "-c", "2"])):
        path = os.path.join(work, f"{name}.wav")
        run(sox, "-n", "-r", "8000", *options, path, *tone)
        with open(path, "rb") as f:
            write(out, "fuzz_wav", name, f.read())
    source = os.path.join(work, "tone.wav")
    run(sox, "-n", "-r", "16000", "-b", "16", "-c", "2", source, "synth", "0.1", "sine", "440", "sine", "660")
    mono = os.path.join(work, "mono.wav")
    run(sox, "-n", "-r", "8000", "-b", "16", "-c", "1", mono, "synth", "0.1", "square", "300")
    encoders = {
        "fuzz_ogg": lambda src, dst: run(tool("oggenc", "vorbis-tools"), "-Q", "-q", "0", "-o", dst, src),
        "fuzz_opus": lambda src, dst: run(tool("opusenc", "opus-tools"), "--quiet", "--bitrate", "16", src, dst),
        "fuzz_mp3": lambda src, dst: run(tool("lame", "lame"), "--quiet", "-b", "32", src, dst),
    }
    for target, encode in encoders.items():
        for name, src in (("stereo", source), ("mono", mono)):
            dst = os.path.join(work, f"{target}-{name}")
            encode(src, dst)
            with open(dst, "rb") as f:
                write(out, target, name, f.read())


def network(out):
    piece = b"\x07"
    responses = {
        "length": b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nSet-Cookie: a=b\r\n\r\nhello",
        "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\n"
                   b"Trailer: x\r\n\r\n",
        "redirect": b"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
        "close": b"HTTP/1.0 200 OK\r\nServer: x\r\nX-Folded: one\r\n two\r\n\r\nbody until the end",
        "no-content": b"HTTP/1.1 204 No Content\r\nDate: Thu, 01 Jan 2026 00:00:00 GMT\r\n\r\n",
    }
    for name, response in responses.items():
        write(out, "fuzz_http", name, piece + response)

    # form forces the 16-bit (126) or 64-bit (127) length form on a short payload.
    def frame(opcode, payload, fin=True, mask=None, form=None):
        head = bytes([(0x80 if fin else 0) | opcode])
        length = len(payload)
        bit = 0x80 if mask is not None else 0
        if form == 127:
            head += bytes([bit | 127]) + struct.pack(">Q", length)
        elif length < 126 and form is None:
            head += bytes([bit | length])
        elif length < 65536:
            head += bytes([bit | 126]) + struct.pack(">H", length)
        else:
            head += bytes([bit | 127]) + struct.pack(">Q", length)
        if mask is not None:
            head += mask
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        return head + payload

    write(out, "fuzz_wsframe", "text", b"\x03" + frame(1, b"hello"))
    write(out, "fuzz_wsframe", "fragments", b"\x05" + frame(1, b"hel", fin=False) + frame(9, b"ping") +
          frame(0, b"lo"))
    write(out, "fuzz_wsframe", "lengths", b"\x0b" + frame(2, bytes(300)) + frame(2, b"short", form=127) +
          frame(1, b"sixteen", form=126))
    write(out, "fuzz_wsframe", "masked", b"\x02" + frame(2, b"masked bytes", mask=b"\x11\x22\x33\x44") +
          frame(8, struct.pack(">H", 1000) + b"bye"))

    upgrade = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               b"Sec-WebSocket-Accept: {accept}\r\n")
    write(out, "fuzz_websocket", "open", upgrade + b"\r\n" + frame(1, b"hello") + frame(2, bytes(200)))
    write(out, "fuzz_websocket", "fragments", upgrade + b"Sec-WebSocket-Protocol: chat\r\n\r\n" +
          frame(1, b"hel", fin=False) + frame(9, b"ping") + frame(0, b"lo") + frame(8, struct.pack(">H", 1000)))
    write(out, "fuzz_websocket", "refused", b"HTTP/1.1 403 Forbidden\r\nContent-Length: 6\r\n\r\nno way")
    write(out, "fuzz_websocket", "mismatch", b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
          b"Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")

    urls = ["http://example.com", "https://user:pass@example.com:8443/a/b?c=d&e#frag", "ws://127.0.0.1:9000/chat",
            "wss://[::1]:443/socket?x=1", "http://host/%7Euser/%E4%B8%AD", "HTTP://EXAMPLE.COM:/", "https://a.b.c"]
    for i, url in enumerate(urls):
        write(out, "fuzz_uri", f"url-{i}", url.encode())

    jar = http.cookies.SimpleCookie()
    jar["session"] = "abc123"
    jar["session"]["path"] = "/"
    jar["session"]["httponly"] = True
    jar["pref"] = "dark mode"
    jar["pref"]["domain"] = "example.com"
    jar["pref"]["max-age"] = 3600
    jar["pref"]["secure"] = True
    jar["old"] = "1"
    jar["old"]["expires"] = "Wed, 21 Oct 2037 07:28:00 GMT"
    lines = [morsel.OutputString() for morsel in jar.values()]
    write(out, "fuzz_cookie", "https", ("https://www.example.com/shop/cart\n" + "\n".join(lines)).encode())
    write(out, "fuzz_cookie", "http", ("http://10.0.0.1:8080/\n" + lines[0] + "\nbad\n=novalue; Path=").encode())


def icons(out, work):
    convert = tool("convert", "imagemagick")
    for name, options in (("sizes", ["-size", "32x32", "gradient:red-blue", "-define", "icon:auto-resize=32,16"]),
                          ("alpha", ["-size", "16x16", "xc:none", "-fill", "#30c0f080", "-draw", "circle 8,8 8,3"]),
                          ("palette", ["-size", "16x16", "gradient:black-white", "-colors", "16", "-type",
                                       "Palette"]),
                          ("png256", ["-size", "256x256", "xc:green"])):
        path = os.path.join(work, f"{name}.ico")
        run(convert, *options, path)
        with open(path, "rb") as f:
            write(out, "fuzz_ico", name, f.read())


def shell(out, work):
    launch = {"app_channel": 3, "app_id": 1001, "game_id": "g1", "token": "t0k3n", "refresh_token": "r",
              "sign": "abcdef", "box_sdk_url": "https://sdk.example.com", "token_expire": 7200,
              "app_config1": {"nested": [1, 2, {"sign": "x"}]}, "version_number": "1.2.3"}
    write(out, "fuzz_launch", "json", json.dumps(launch).encode())
    write(out, "fuzz_launch", "options", b"a=1&b=2^&3 -window 800x600 -fullscreen -log")
    write(out, "fuzz_launch", "env", json.dumps({key: str(i) for i, key in enumerate(
        ["app_channel", "version_number", "uapp_key", "game_id", "pub_api_url", "app_config2"])}).encode())

    settings = {"package_info_host": "127.0.0.1", "extra_ca_file": "", "user_config_key": "grentoqu^&*",
                "signed_zip_key": "fodraqimelbuzwen", "resource_private_key_file": "",
                "preset_resource_key": "", "developer_access_code": "1234", "launch_signature_salt": "salt",
                "blob_master_secret": "00" * 32,
                "crash_upload": {"host": "crash.example.com", "access_key_id": "id", "secret_key": "key"}}
    write(out, "fuzz_shellsettings", "full", json.dumps(settings, indent=2).encode())
    write(out, "fuzz_shellsettings", "partial", json.dumps({"package_info_host": "h", "crash_upload": {}}).encode())

    document = {"keys": [{"key": "volume", "val": "0.5"}, {"key": "name", "val": "\u4e2d\u6587 \U0001F600"},
                         {"key": "", "val": "empty key"}]}
    write(out, "fuzz_userconfig", "document", b"\0" + json.dumps(document).encode())
    write(out, "fuzz_userconfig", "escaped", b"\0" + json.dumps(document, ensure_ascii=False).encode())

    zip_command = tool("zip", "zip")
    folder = os.path.join(work, "zipped")
    os.makedirs(os.path.join(folder, "lua"))
    with open(os.path.join(folder, "lua", "main.lua"), "wb") as f:
        f.write(b"print('hello')\n" * 30)
    with open(os.path.join(folder, "tiny.txt"), "wb") as f:
        f.write(b"x")
    for name, options in (("deflated", []), ("stored", ["-0"])):
        archive = os.path.join(work, f"{name}.zip")
        subprocess.run([zip_command, "-q", "-r", "-P", "fuzz", *options, archive, "lua", "tiny.txt"], cwd=folder,
                       check=True)
        with open(archive, "rb") as f:
            write(out, "fuzz_unzip", name, f.read())
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("plain/readme.txt", b"not encrypted " * 10)
    write(out, "fuzz_unzip", "plain", buffer.getvalue())

    lz4 = tool("lz4", "lz4")
    text = b"the map files of the resource manager " * 200
    for name, options in (("default", []), ("block-checksum", ["-B4", "-BX", "--content-size"]),
                          ("no-checksum", ["-B7", "--no-frame-crc"]), ("linked", ["-BD", "-9"])):
        write(out, "fuzz_lz4", name, run(lz4, "-q", "-c", *options, stdin=text))


def protocol_buffers(out, work):
    protoc = tool("protoc", "protobuf-compiler")
    here = os.path.dirname(os.path.abspath(__file__))
    run(protoc, f"--proto_path={here}", f"--descriptor_set_out={os.path.join(out, 'fuzz_pb.desc')}",
        "--include_imports", os.path.join(here, "fuzz.proto"))
    messages = {
        (0, "everything"): 'i32: -5 i64: 123456789012 u32: 7 u64: 18446744073709551615 s32: -9 s64: -99 '
                           'f32: 4 f64: 8 sf32: -4 sf64: -8 real32: 1.5 real64: -2.25 flag: true text: "hi" '
                           'blob: "\\000\\001" colour: GREEN leaf { name: "l" weight: 2 } numbers: [1, 2, 300] '
                           'words: "a" words: "b" leaves { name: "x" } colours: RED colours: BLUE '
                           'counts { key: "k" value: 3 } byId { key: 4 value { name: "four" } } '
                           'chosenLeaf { weight: 1 } reals: [0.5, 1e300]',
        (1, "tree"): 'label: "root" children { label: "a" children { label: "aa" } } next { label: "b" }',
        (2, "strict"): 'id: 1 leaf { name: "n" } inner { id: 2 leaf { } }',
    }
    for (index, name), text in messages.items():
        type_name = ["fuzz.Everything", "fuzz.Tree", "fuzz.Strict"][index]
        wire = run(protoc, f"--proto_path={here}", f"--encode={type_name}", os.path.join(here, "fuzz.proto"),
                   stdin=text.encode())
        write(out, "fuzz_pb", name, bytes([index]) + wire)
        # The same messages framed as scripts frame them: a kind, then the message
        # length-delimited.
        write(out, "fuzz_pbslice", name, wire)
        length, varint = len(wire), bytearray()
        while length >= 0x80:
            varint.append(length & 0x7F | 0x80)
            length >>= 7
        varint.append(length)
        write(out, "fuzz_pbslice", name + "-framed", bytes([index + 1]) + bytes(varint) + wire)

def layouts(out, work):
    flatc = tool("flatc", "flatbuffers-compiler")
    here = os.path.dirname(os.path.abspath(__file__))
    schema_dir = os.path.join(here, "..", "engine", "studio", "schema")
    # One options type a tree level: a fixture schema that includes the project's.
    fixture = ('include "LayoutFile.fbs";\nnamespace fixture;\n'
               "table Options { data: axstudio.fbs.NodeOptions (id: 0); }\n"
               "table Tree { classname: string (id: 0); children: [Tree] (id: 1); options: Options (id: 2); "
               "customClassName: string (id: 3); }\n"
               "table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2); "
               "nodeTree: Tree (id: 3); }\nroot_type Root;\n")
    with open(os.path.join(work, "fixture.fbs"), "w") as f:
        f.write(fixture)
    seeds = {
        "nodes": ("fixture.fbs", {"version": "10.0.3000.0", "textures": ["a.plist"], "nodeTree": {
            "classname": "Node", "options": {"data": {"name": "root", "position": {"x": 1, "y": 2},
            "color": {"a": 1, "r": 2, "g": 3, "b": 4}, "layoutComponent": {"horizontalEdge": "LeftEdge"}}},
            "children": [{"classname": "Node", "options": {"data": {"customProperty": "x"}}},
                         {"classname": "SingleNode"}, {"classname": "ProjectNode"},
                         {"classname": "SimpleAudio"}]}}),
        "plain": (os.path.join(schema_dir, "LayoutFile.fbs"), {"nodeTree": {"classname": "Node", "children": [
            {"classname": "Node", "customClassName": "Node"}]}}),
    }
    # A button holding a text: the two readers' tables, one a tree level.
    with open(os.path.join(work, "widgets.fbs"), "w") as f:
        f.write('include "LayoutFile.fbs";\nnamespace fixture;\n'
                "table Options0 { data: axstudio.fbs.ButtonOptions (id: 0); }\n"
                "table Options1 { data: axstudio.fbs.TextOptions (id: 0); }\n"
                "table Tree0 { classname: string (id: 0); children: [Tree1] (id: 1); options: Options0 (id: 2); "
                "customClassName: string (id: 3); }\n"
                "table Tree1 { classname: string (id: 0); children: [Tree1] (id: 1); options: Options1 (id: 2); "
                "customClassName: string (id: 3); }\n"
                "table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2); "
                "nodeTree: Tree0 (id: 3); }\nroot_type Root;\n")
    argb = {"a": 255, "r": 1, "g": 2, "b": 3}
    seeds["widgets"] = ("widgets.fbs", {"nodeTree": {"classname": "Button", "options": {"data": {
        "nodeOptions": {"name": "b", "size": {"x": 10, "y": 10}}, "normalData": {"path": "n.png"},
        "pressedData": {"path": "p", "resourceType": 1}, "text": "Go", "fontName": "Sans", "fontSize": 12,
        "fontResource": {"path": "f.ttf"}, "textColor": argb, "capInsets": {"x": 1, "y": 2, "width": 3, "height": 4},
        "scale9Size": {"x": 5, "y": 6}, "scale9Enabled": True, "outlineEnabled": True, "outlineColor": argb,
        "shadowEnabled": True, "shadowColor": argb, "glowEnabled": True, "glowColor": argb, "isLocalized": True,
        "boldEnabled": True}}, "children": [{"classname": "Text", "options": {"data": {
        "nodeOptions": {"name": "t", "color": argb}, "text": "Hi", "fontResource": {"path": "f.ttf"},
        "fontName": "Sans", "fontSize": 12, "areaWidth": 3, "hAlignment": 1, "isCustomSize": True,
        "outlineEnabled": True, "outlineColor": argb, "shadowEnabled": True, "shadowColor": argb,
        "underlineEnabled": True}}}]}})
    for name, (schema, tree) in seeds.items():
        source = os.path.join(work, name + ".json")
        with open(source, "w") as f:
            json.dump(tree, f)
        run(flatc, "-b", "--no-warnings", "-I", schema_dir, "-o", work, os.path.join(work, schema), source)
        with open(os.path.join(work, name + ".bin"), "rb") as f:
            write(out, "fuzz_csloader", name, f.read())


def axon_documents(out):
    # The binary JSON-era form has no outside writer: the fixtures' standard-library one.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "fixtures", "studio"))
    import axon_writer
    def numbers(value):
        return json.loads(json.dumps(value), parse_int=axon_writer.Number, parse_float=axon_writer.Number)
    widget = numbers({"classname": "Panel", "name": "root", "width": 120.5, "touchAble": True, "visible": False,
                      "nothing": None, "word": "null", "layoutParameter": {"type": 2, "marginLeft": 1},
                      "children": [{"name": "a", "x": 1}, {"name": "b"}], "frames": [1, "two", [3, True]]})
    for name, level, named in (("raw", None, False), ("zlib", 9, True), ("stored", 0, False)):
        write(out, "fuzz_axonloader", name, axon_writer.write(widget, level, named))


def armature_configurations(out):
    # Armature configurations in the JSON form: the old version rules and the current ones.
    bone = {"name": "arm", "parent": "body", "x": 1, "y": 2, "kX": 0.5, "color": {"a": 9},
            "display_data": [{"displayType": 0, "name": "arm.png", "skin_data": [{"x": 1}]},
                             {"displayType": 1, "name": "sword"}, {"displayType": 2, "plist": "fire.plist"}]}
    frames = [{"fi": 0, "dr": 2, "kX": 3.0, "twEP": [0.1, 0.2], "color": {"r": 1}}, {"fi": 4, "kX": -3.0}]
    for name, version in (("old", 0.2), ("mid", 0.5), ("new", 1.6)):
        document = {"content_scale": 1.5,
                    "armature_data": [{"name": "hero", "version": version, "bone_data": [bone, [{"a": 1}]]}],
                    "animation_data": [{"name": "hero", "mov_data": [
                        {"name": "walk", "dr": 4, "sc": 2, "lp": False, "mov_bone_data": [
                            {"name": "arm", "dl": 0.5, "frame_data": frames}]}]}],
                    "texture_data": [{"name": "arm", "width": 8, "pX": 0.5, "contour_data": [
                        {"vertex": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}]}],
                    "config_file_path": ["sheet.png"]}
        write(out, "fuzz_armaturejson", name, json.dumps(document).encode())
    # The binary form of the same documents, members where that form reads them by position.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures", "studio"))
    import axon_writer
    positional_bone = {"name": "arm", "parent": "body", "x": 1, "kX": 0.5, "color": {"a": 9, "r": 1, "g": 2, "b": 3},
                       "display_data": [{"name": "arm.png", "displayType": 0, "skin_data": [{"x": 1}]},
                                        {"name": "", "displayType": 1, "x": 0},
                                        {"name": "", "displayType": 2, "plist": "fire.plist"}]}
    for name, version in (("old", "0.2"), ("new", "1.6")):
        document = json.loads(json.dumps(
            {"content_scale": 1.5,
             "armature_data": [{"strVersion": version, "version": float(version), "name": "hero",
                                "bone_data": [positional_bone, [{"a": 1, "r": 2, "g": 3, "b": 4}]]}],
             "animation_data": [{"name": "hero", "mov_data": [
                 {"name": "walk", "dr": 4, "sc": 2, "lp": False, "mov_bone_data": [
                     {"name": "arm", "dl": 0.5, "frame_data": frames}]}]}],
             "texture_data": [{"name": "arm", "width": 8, "pX": 0.5, "contour_data": [
                 {"vertex": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}]}],
             "config_file_path": ["sheet.png"]}), parse_int=axon_writer.Number, parse_float=axon_writer.Number)
        write(out, "fuzz_armaturebinary", name, axon_writer.write(document, None, True))
        write(out, "fuzz_armaturebinary", name + "_zlib", axon_writer.write(document, 6, False))
    # The XML form: two bones, a parent's frames, a colour transform, a sub-texture with contours.
    for name, version in (("old", "1.5"), ("axon", "2.0")):
        xml = ('<skeleton name="hero" version="%s"><armatures><armature name="hero">'
               '<b name="body"><d name="body.png"/></b><b name="arm" parent="body" z="1"><d name="arm.png"/>'
               '<d name="sword" isArmature="1"/></b></armature></armatures><animations><animation name="hero">'
               '<mov name="walk" dr="4" to="2" drTW="4" lp="1" twE="2"><b name="body" dl="2">'
               '<f x="1" y="2" axon_x="3" axon_y="4" kX="30" kY="-30" dr="2" bd="8" twE="NaN">'
               '<colorTransform aM="50" r="20"/></f><f kX="-170" dr="2"/></b><b name="arm" sc="2">'
               '<f x="5" kX="170" dr="1" mov="swing" sd="a.wav"/><f dr="3" bd="3"/></b></mov></animation>'
               '</animations><TextureAtlas><SubTexture name="arm" width="10" height="20" pX="2" pY="3" '
               'axon_pX="4" axon_pY="5"><con><con_vt x="1" y="2"/><con_vt x="3" y="4"/></con></SubTexture>'
               '</TextureAtlas></skeleton>' % version)
        write(out, "fuzz_armaturexml", name, xml.encode())


def rich_texts(out):
    # Chat mark-up from xml.etree: the text inside the outer font tag, so the wrapper written
    # around the fragment is cut away. The first byte is the target's layout setting.
    def fragment(build):
        wrapper = ElementTree.Element("span")
        build(wrapper)
        text = ElementTree.tostring(wrapper, encoding="unicode")
        return text[len("<span>"):-len("</span>")] if text != "<span />" else ""

    def sub(parent, tag, text=None, tail=None, **attributes):
        node = ElementTree.SubElement(parent, tag, {k.rstrip("_"): str(v) for k, v in attributes.items()})
        node.text, node.tail = text, tail
        return node

    def styles(root):
        root.text = "plain "
        font = sub(root, "font", "sized", " after", face="/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                   size="20", color="#ff8800")
        sub(font, "b", "bold")
        sub(sub(font, "i", None), "u", "italic underlined")
        sub(root, "del", "struck")
        sub(root, "small", "small")
        sub(root, "big", "big", "\n")
        sub(root, "outline", "edged", color="#00ff00", size="2")
        sub(root, "shadow", "shaded", color="#000000", offsetWidth="2", offsetHeight="-2", blurRadius="1")
        sub(root, "glow", "glowing", color="#ffff00")

    def blocks(root):
        sub(root, "h1", "Title", id="t")
        sub(root, "p", "A paragraph of words that wraps at the narrow widths.", size="150%", color="#abc")
        sub(root, "br")
        sub(root, "font", "half", size="0.5em")
        sub(root, "a", "a link", " and an image ", href="https://example.com/x?y=1", id="link")
        sub(root, "img", src="img.png", width="16", height="50%", id="pic")
        sub(root, "img", src="missing.png", scale="2", type="1")

    def long_words(root):
        root.text = "Lorem ipsum dolor sit amet, " * 6 + "averyveryverylongwordwithoutanybreak " + \
            "\u4e2d\u6587\u5b57\u7b26\u548c\u6807\u70b9\u3002"

    for name, setting, build in (("styles", 0, styles), ("blocks", 0b01011, blocks),
                                 ("long-words", 0b10101, long_words)):
        write(out, "fuzz_richtext", name, bytes([setting]) + fragment(build).encode())
    write(out, "fuzz_richtext", "entities", b"\x01" + fragment(lambda root: sub(root, "font", "a < b & c > d",
                                                                                   face="Sans")).encode())


def ui_files(out):
    # Older UI files in the fixtures' shapes: json writes the text, the fixtures' writer its
    # binary twin. The first byte picks the form for the target.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "fixtures", "studio"))
    import axon_writer
    image = {"path": "img.png", "plistFile": "", "resourceType": 0}
    new_tree = {"classname": "Panel", "options": {"name": "root", "width": 300, "height": 200, "actiontag": 1},
                "children": [
        {"classname": "ImageView", "options": {"name": "picture", "x": 10, "y": 20, "actiontag": 2,
                                               "fileNameData": image}, "children": []},
        {"classname": "Label", "options": {"name": "caption", "x": 5, "y": 6, "text": "hello", "fontSize": 20},
         "children": []},
        {"classname": "Button", "options": {"name": "ok", "x": 7, "y": 8, "text": "OK", "normalData": image,
                                            "scale9Enable": True, "capInsetsX": 2, "capInsetsWidth": 4},
         "children": [{"classname": "Panel", "options": {"name": "inner", "width": 4, "height": 4}, "children": []}]},
        {"classname": "CheckBox", "options": {"name": "c", "backGroundBoxData": image, "selectedState": True},
         "children": []},
        {"classname": "Slider", "options": {"name": "s", "barFileNameData": image, "percent": 40}, "children": []},
        {"classname": "LoadingBar", "options": {"name": "l", "textureData": image, "percent": 70}, "children": []},
        {"classname": "TextField", "options": {"name": "f", "placeHolder": "type", "maxLengthEnable": True,
                                               "maxLength": 5}, "children": []},
        {"classname": "ListView", "options": {"name": "list", "direction": 1, "itemMargin": 2}, "children": [
            {"classname": "Label", "options": {"name": "item", "text": "row"}, "children": []}]},
        {"classname": "ScrollView", "options": {"name": "scroll", "innerWidth": 500, "innerHeight": 500},
         "children": []}]}
    animation = {"actionlist": [
        {"name": "move", "loop": False, "unittime": 0.1, "actionnodelist": [
            {"ActionTag": 2, "actionframelist": [
                {"frameid": 0, "tweenType": 0, "positionx": 0, "positiony": 0, "scalex": 1, "scaley": 1,
                 "rotation": 0, "opacity": 255, "colorb": 255, "colorg": 255, "colorr": 255},
                {"frameid": 10, "tweenType": 11, "tweenParameter": [0.5], "positionx": 100, "positiony": 50,
                 "scalex": 2, "scaley": 3, "rotation": 90, "opacity": 55, "colorb": 5, "colorg": 155,
                 "colorr": 55}]}]},
        {"name": "loop", "loop": True, "unittime": 0.1, "actionnodelist": [
            {"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 0, "positiony": 0},
                                                 {"frameid": 2, "positionx": 4, "positiony": 0}]}]},
        {"name": "empty", "loop": False, "unittime": 0.1}]}
    documents = {
        "new": {"version": "1.6.0.0", "designWidth": 480, "designHeight": 320, "textures": [],
                "widgetTree": new_tree, "animation": animation},
        "old": {"version": "0.2.4.9", "designWidth": 480, "designHeight": 320, "widgetTree": {
            "classname": "DragPanel", "options": {"name": "drag", "innerWidth": 400}, "children": [
                {"classname": "TextButton", "options": {"useMergedTexture": False, "normal": "img.png",
                                                        "text": "go", "textColorR": 10}},
                {"classname": "Label", "options": {"text": "old", "fontSize": 12}}]}},
    }
    for name, document in documents.items():
        write(out, "fuzz_uireader", name + "-json", b"\0" + json.dumps(document, indent=1).encode())
        numbers = json.loads(json.dumps(document), parse_int=axon_writer.Number, parse_float=axon_writer.Number)
        write(out, "fuzz_uireader", name + "-binary", b"\1" + axon_writer.write(numbers, None, True))


def json_layouts(out):
    # JSON layouts of the studio loader's JSON road in the shapes its tests write: node keys,
    # sprites naming the scratch folder's picture, nested SubGraph files (the target's own file
    # among them), widgets, components, a tile map from a string and the timeline action.
    image = {"path": "img.png", "plistFile": "", "resourceType": 0}
    node = lambda classname, children=(), **options: {"classname": classname, "options": options,
                                                      "children": list(children)}
    trees = {
        "keys": node("Node", [node("Node"), node("Unknown", visible=True), node("Node", visible=False, tag=2)],
                     x=3, y=0, scaleX=2, rotation=30, skewY=4, anchorPointX=0.5, anchorPointY=0, width=0,
                     height=7, ZOrder=5, visible=True, opacity=128, colorR=255, colorG=10, colorB=255, tag=9,
                     actionTag=11),
        "sprites": node("Node", [node("Sprite", fileName="img.png", flipY=True, visible=True),
                                 node("Sprite", fileNameData=image, x=4),
                                 node("Sprite", fileName="missing.png")], visible=True),
        "subgraphs": node("Node", [node("SubGraph", fileName="layout/fuzz.json", y=6, visible=True),
                                   node("SubGraph", fileName="fuzz.json", tag=1),
                                   node("SubGraph", fileName="missing.json")], visible=True),
        "widgets": node("Node", [node("Button", name="ok", text="OK", normalData=image, visible=True),
                                 node("Label", text="hello", fontSize=20),
                                 node("ImageView", fileNameData=image, actiontag=2),
                                 node("Panel", [node("CheckBox", backGroundBoxData=image)], width=30,
                                      height=20)],
                        visible=True),
        "components": node("Node", components=[
            {"componentType": "ComAudio", "componentName": "music", "componentEnabled": True,
             "comAudioFilePath": "a.ogg", "comAudioloop": True},
            {"componentType": "ComUnknown", "componentName": "other"}, {"componentName": "none"}]),
        "tilemap": node("Node", [node("TMXTiledMap", tmxString='<map version="1.0" orientation="orthogonal" '
                                      'width="2" height="2" tilewidth="8" tileheight="8"><layer name="a" '
                                      'width="2" height="2"><data encoding="csv">0,0,0,0</data></layer></map>',
                                      y=9),
                                 node("TMXTiledMap", tmxFile="missing.tmx")], visible=True),
    }
    for name, tree in trees.items():
        document = {"engineVersion": "3.x" if name == "widgets" else "2.0", "nodeTree": tree,
                    "action": {"duration": 12, "speed": 0.5, "timelines": []}}
        write(out, "fuzz_csloaderjson", name, json.dumps(document, indent=1).encode())


def scene_files(out):
    # Scene files with the members where the binary form reads them (the fixtures' shapes):
    # json writes the text, the fixtures' writer its binary twin, zlib'd for one.
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "fixtures", "studio"))
    import axon_writer

    def entry(kind, classname, name, path="", **more):
        value = {"__type": kind, "classname": classname, "name": name,
                 "fileData": {"path": path, "plistFile": "", "resourceType": 0}}
        value.update(more)
        return value

    def game_object(name, tag, components, children):
        return {"__type": "GameObject", "classname": "AXNode", "name": name, "x": 10.5, "y": -4, "visible": 1,
                "objecttag": tag, "zorder": 2, "scalex": 1.5, "scaley": 0.5, "rotation": 30, "layerid": 0,
                "gameobjects": children, "components": components}

    triggers = [{"id": 1, "conditions": [{"classname": "NearBoss", "dataitems": [{"key": "range", "value": 12.5},
                                                                                {"key": "who", "value": "boss"}]}],
                 "actions": [{"classname": "Spawn", "dataitems": [{"key": "count", "value": 3}]}],
                 "events": [{"id": 4}, {"id": -2}]},
                {"id": 2, "conditions": [], "actions": [], "events": []}]
    objects = [
        game_object("hero", 2, [entry("ComRender", "AXSprite", "pic", "img.png", enabled=True),
                                entry("ComAttribute", "AXComAttribute", "stats", "attr.json", enabled=True),
                                entry("ComAudio", "AXBackgroundAudio", "music", "music.ogg", enabled=True, loop=1),
                                {"__type": "ComController", "classname": "AXComController", "name": "brain",
                                 "enabled": True}],
                    [game_object("child", 3, [entry("ComRender", "GUIComponent", "ui", "scene.json")], [])]),
        game_object("map", 4, [entry("ComRender", "AXTMXTiledMap", "map", "missing.tmx"),
                               entry("ComRender", "AXArmature", "arm", "scene.json", selectedactionname="walk")], []),
    ]
    scene = {"__type": "Scene", "classname": "AXNode", "name": "scene", "x": 0, "y": 0, "visible": 1,
             "objecttag": 1, "zorder": 0, "scalex": 1, "scaley": 1, "rotation": 0, "gameobjects": objects,
             "CanvasSize": {"_width": 960, "_height": 640}, "Triggers": triggers, "version": "1.0",
             "components": [entry("ComAttribute", "AXComAttribute", "root", "")]}
    numbers = json.loads(json.dumps(scene), parse_int=axon_writer.Number, parse_float=axon_writer.Number)
    # Bit 0 the form, bit 1 the attach type, bit 2 a script engine for the triggers.
    for setting in (0, 2, 4):
        write(out, "fuzz_scenereader", f"json-{setting}", bytes([setting]) + json.dumps(scene).encode())
    for setting in (1, 3, 5):
        write(out, "fuzz_scenereader", f"binary-{setting}", bytes([setting]) + axon_writer.write(numbers, None, True))
    write(out, "fuzz_scenereader", "binary-zlib", b"\5" + axon_writer.write(numbers, 6, False))


def xml_layouts(out):
    # Editor layouts from xml.etree in the fixtures' shapes: the outer content element carries
    # its type, the inner one the layout, its animation and animation list.
    def element(parent, tag, **attributes):
        return ElementTree.SubElement(parent, tag, {k: str(v) for k, v in attributes.items()})

    def document(build, version="3.10.0.0"):
        root = ElementTree.Element("GameFile")
        if version:
            element(root, "PropertyGroup", Name="l", Type="Layer", ID="x", Version=version)
        outer = element(root, "Content", ctype="GameProjectContent")
        build(element(outer, "Content"))
        return ElementTree.tostring(root, encoding="utf-8", xml_declaration=True)

    def common(node, x=1, y=2):
        element(node, "Size", X=40, Y=30)
        element(node, "AnchorPoint", ScaleX=0.5, ScaleY=0.5)
        element(node, "Position", X=x, Y=y)
        element(node, "Scale", ScaleX=1, ScaleY=1)
        element(node, "CColor", A=255, R=200, G=100, B=50)

    def layer(content):
        animation = element(content, "Animation", Duration=20, Speed=1.0, ActivedAnimationName="walk")
        timeline = element(animation, "Timeline", ActionTag=7, Property="Position")
        frame = element(timeline, "PointFrame", FrameIndex=0, X=1, Y=2)
        easing = element(element(frame, "EasingData", Type=3), "Points")
        element(easing, "PointF", X=0.25, Y=0.5)
        element(easing, "PointF", X=1, Y=1)
        element(timeline, "PointFrame", FrameIndex=10, Tween="True", X=30, Y=4)
        element(element(animation, "Timeline", ActionTag=8, Property="Scale"), "ScaleFrame", FrameIndex=5, X=2, Y=3)
        element(element(animation, "Timeline", ActionTag=8, Property="VisibleForFrame"), "BoolFrame", Value="False")
        color = element(element(animation, "Timeline", ActionTag=7, Property="CColor"), "ColorFrame", FrameIndex=2)
        element(color, "Color", A=10, R=30, G=1, B=2)
        texture = element(element(animation, "Timeline", ActionTag=8, Property="FileData"), "TextureFrame")
        element(texture, "TextureFile", Path="img.png", Type="Normal", Plist="")
        element(element(animation, "Timeline", ActionTag=7, Property="FrameEvent"), "EventFrame", Value="hit")
        element(element(animation, "Timeline", ActionTag=7, Property="Alpha"), "IntFrame", FrameIndex=4, Value=128)
        element(element(content, "AnimationList"), "AnimationInfo", Name="walk", StartIndex=0, EndIndex=10)
        root = element(content, "ObjectData", Name="Layer", ctype="GameLayerObjectData", CustomClassName="Game.Layer")
        common(root, 0, 0)
        children = element(root, "Children")
        sprite = element(children, "AbstractNodeData", Name="s", ActionTag=7, Tag=3, ctype="SpriteObjectData")
        common(sprite)
        element(sprite, "FileData", Type="Normal", Path="img.png", Plist="")
        element(sprite, "BlendFunc", Src=770, Dst=771)
        text = element(children, "AbstractNodeData", Name="t", ActionTag=8, FontSize=14, LabelText="Hello",
                       ctype="TextObjectData")
        common(text, 5, 6)
        button = element(children, "AbstractNodeData", Name="b", Scale9Enable="True", ButtonText="Go",
                         FontSize=12, LeftEage=2, RightEage=2, TopEage=2, BottomEage=2, ctype="ButtonObjectData")
        common(button, 7, 8)
        for state in ("NormalFileData", "PressedFileData", "DisabledFileData"):
            element(button, state, Type="Normal", Path="img.png", Plist="")
        element(button, "TextColor", A=255, R=65, G=65, B=70)
        panel = element(children, "AbstractNodeData", Name="p", ClipAble="True", BackColorAlpha=100,
                        ComboBoxIndex=1, ctype="PanelObjectData")
        common(panel)
        inner = element(panel, "Children")
        image = element(inner, "AbstractNodeData", Name="i", Scale9Enable="True", ctype="ImageViewObjectData")
        common(image)
        element(image, "FileData", Type="Normal", Path="img.png", Plist="")
        element(children, "AbstractNodeData", Name="plain")

    def projects(content):
        root = element(content, "ObjectData", Name="root", ctype="GameNodeObjectData")
        children = element(root, "Children")
        nested = element(children, "AbstractNodeData", Name="self", InnerActionSpeed=0.5,
                         ctype="ProjectNodeObjectData")
        element(nested, "FileData", Type="Normal", Path="layout.csd", Plist="")
        element(children, "AbstractNodeData", Name="audio", Loop="True", Volume=0.5, ctype="SimpleAudioObjectData")
        particle = element(children, "AbstractNodeData", Name="fx", ctype="ParticleObjectData")
        element(particle, "FileData", Type="Normal", Path="fx/fire.plist")
        element(children, "AbstractNodeData", Name="single", ctype="SingleNodeObjectData")
        element(children, "AbstractNodeData", Name="odd", ctype="MysteryObjectData")

    write(out, "fuzz_xmllayout", "layer", document(layer))
    write(out, "fuzz_xmllayout", "projects", document(projects, version=""))


def depth_texts(out):
    # The depth scanner's seeds: a setting file and a skin as the launcher keeps them, and the
    # texts where a scanner that ended a construct early read less depth than TinyXML built.
    deep = b"<a>" * 100
    texts = {
        "setting": b'<?xml version="1.0" encoding="UTF-8"?>\n<Setting><WebUrl>https://example.com/</WebUrl>'
                   b"<Box><Item name='x' value=\"1\"/></Box></Setting>\n",
        "skin": '<?xml version="1.0" encoding="utf-8"?><Window size="400,300"><!-- layout -->'
                '<VerticalLayout><Label text="\u542f\u52a8 &amp; &#x41;"/><![CDATA[<b>]]></VerticalLayout>'
                "</Window>".encode(),
        "short-comment": b"<!--><![CDATA[-->" + deep,
        "quoted-declaration": b'<?xml version="><!--"?>' + deep + b"-->",
        "broken-utf8-value": b'<r a="\xe0"><!--" >' + deep + b"-->",
        "broken-utf8-text": b"<r>\xe0<!--" + deep + b"-->",
        "instructions": b"<?a <?b ?> ?><!DOCTYPE r [<!ENTITY e 'x'>]><r></x></r>" + deep,
        # Read as UTF-8, a lead byte just before the end takes TinyXML past the terminator.
        "utf8-lead-at-end": b'<?xml version="1.0" encoding="UTF-8"?><r a="\xe0',
    }
    for name, data in texts.items():
        write(out, "fuzz_xmldepth", name, data)


def main():
    out = sys.argv[1]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as work:
        game_data(out)
        images(out, work)
        compressed_textures(out, work)
        property_lists(out)
        archives(out)
        encrypted(out, work)
        user_defaults(out)
        bitmap_fonts(out)
        tile_maps(out)
        particles(out, work)
        sounds(out, work)
        network(out)
        icons(out, work)
        shell(out, work)
        protocol_buffers(out, work)
        layouts(out, work)
        axon_documents(out)
        armature_configurations(out)
        rich_texts(out)
        ui_files(out)
        json_layouts(out)
        scene_files(out)
        xml_layouts(out)
        depth_texts(out)
    # The nine-patch walk reads raw RGBA rows: small pictures from ImageMagick as raw bytes.
    for name, source in (("border", ["-size", "12x12", "xc:none", "-fill", "black", "-draw", "line 3,0 8,0",
                                     "-draw", "line 0,2 0,9"]),
                         ("opaque", ["-size", "6x4", "xc:red"])):
        raw = run("convert", *source, "-depth", "8", "RGBA:-")
        width, height = (12, 12) if name == "border" else (6, 4)
        write(out, "fuzz_ninepatch", name, struct.pack("<HH", width, height) + bytes([1, 1, 8, 8, 0]) + raw)


if __name__ == "__main__":
    main()
