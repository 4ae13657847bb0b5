"""Writes and reads web-resource index files from the format's table, independently of the
client: a 21-byte header (u8 group count, u32 tag, 16-byte kind text), 62-byte group records
(u32 entry count, 50-byte name, u64 offset of the entry list), then the entry lists
(u32 length, path bytes, NUL), all little-endian.

  webres_index.py write OUT SPEC   SPEC is JSON: {"groups": [{"name": .., "paths": [..]}],
                                   optional "count", "tag", "kind" (hex), "offsets", "truncate",
                                   "raw_entries" (hex per group, replacing its paths)}
  webres_index.py big OUT GROUPS PER_GROUP
  webres_index.py read FILE        prints the groups as JSON
"""
import json
import os
import struct
import sys

TAG = 0x01350000
KIND = b"webres_version"


def build(spec):
    groups = spec["groups"]
    count = spec.get("count", len(groups))
    tag = spec.get("tag", TAG)
    kind = bytes.fromhex(spec["kind"]) if "kind" in spec else KIND.ljust(16, b"\0")
    lists = []
    for group in groups:
        if "raw" in group:
            lists.append(bytes.fromhex(group["raw"]))
            continue
        body = b""
        for path in group["paths"]:
            data = path.encode("utf-8")
            body += struct.pack("<I", len(data)) + data + b"\0"
        lists.append(body)
    offset = 21 + 62 * len(groups)
    records = b""
    for i, group in enumerate(groups):
        at = spec["offsets"][i] if "offsets" in spec else offset
        entries = group.get("entries", len(group.get("paths", [])))
        records += struct.pack("<I50sQ", entries, group["name"].encode("utf-8"), at)
        offset += len(lists[i])
    out = struct.pack("<BI", count, tag) + kind + records + b"".join(lists)
    if "truncate" in spec:
        out = out[: spec["truncate"]]
    return out


def read(data):
    count, tag = struct.unpack_from("<BI", data, 0)
    kind = data[5:21]
    groups = []
    for i in range(count):
        entries, name, offset = struct.unpack_from("<I50sQ", data, 21 + 62 * i)
        paths = []
        at = offset
        for _ in range(entries):
            (length,) = struct.unpack_from("<I", data, at)
            path = data[at + 4 : at + 4 + length]
            assert data[at + 4 + length] == 0, "entry without its NUL"
            paths.append(path.decode("utf-8"))
            at += length + 5
        groups.append({"name": name.rstrip(b"\0").decode("utf-8"), "offset": offset, "end": at, "paths": paths})
    for first, second in zip(groups, groups[1:]):
        assert first["end"] == second["offset"], "entry lists are not back to back"
    if groups:
        assert groups[0]["offset"] == 21 + 62 * count and groups[-1]["end"] == len(data), "lists do not fill the file"
    else:
        assert len(data) == 21, "a file without groups is its header"
    return {"count": count, "tag": tag, "kind": kind.hex(), "groups": groups}


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "write":
        os.makedirs(os.path.dirname(sys.argv[2]), exist_ok=True)
        with open(sys.argv[2], "wb") as f:
            f.write(build(json.loads(sys.argv[3])))
    elif command == "big":
        group_count, per_group = int(sys.argv[3]), int(sys.argv[4])
        groups = [{"name": "res/g%03d" % g, "paths": ["res/g%03d/file%05d.png" % (g, i) for i in range(per_group)]}
                  for g in range(group_count)]
        with open(sys.argv[2], "wb") as f:
            f.write(build({"groups": groups}))
    elif command == "read":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(read(f.read())))
