#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into OUT/<target>/, one small valid input a file.

Every seed comes from an outside tool (ImageMagick, Python's plistlib, zipfile, gzip, zlib and
struct, the openssl command), never from our own writers, so the fuzzers start from what the
real producers of these files emit. Run at build time; nothing made here is committed.
"""
import gzip
import io
import os
import plistlib
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings
import zipfile
import zlib


def write(out, target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def run(*command, stdin=None):
    return subprocess.run(command, input=stdin, check=True, stdout=subprocess.PIPE).stdout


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


def main():
    out = sys.argv[1]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    with tempfile.TemporaryDirectory() as work:
        images(out, work)
        property_lists(out)
        archives(out)
        encrypted(out, work)
        user_defaults(out)
    # The nine-patch walk reads raw RGBA rows: small pictures from ImageMagick as raw bytes.
    for name, source in (("border", ["-size", "12x12", "xc:none", "-fill", "black", "-draw", "line 3,0 8,0",
                                     "-draw", "line 0,2 0,9"]),
                         ("opaque", ["-size", "6x4", "xc:red"])):
        raw = run("convert", *source, "-depth", "8", "RGBA:-")
        width, height = (12, 12) if name == "border" else (6, 4)
        write(out, "fuzz_ninepatch", name, struct.pack("<HH", width, height) + bytes([1, 1, 8, 8, 0]) + raw)


if __name__ == "__main__":
    main()
