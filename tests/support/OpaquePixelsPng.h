#pragma once

namespace vorn::test
{

// A Python script that writes an RGBA PNG with the standard library's zlib: transparent
// except the listed opaque pixels. Arguments: path, width, height, JSON list of [x, y].
inline constexpr const char* kOpaquePixelsPngScript = R"PY(
import json, struct, sys, zlib
path, width, height, opaque = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), json.loads(sys.argv[4])
rows = [bytearray(width * 4) for _ in range(height)]
for x, y in opaque:
    rows[y][x * 4:x * 4 + 4] = b'\xff\xff\xff\xff'
raw = b''.join(b'\x00' + bytes(r) for r in rows)
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
open(path, 'wb').write(png)
)PY";

} // namespace vorn::test
