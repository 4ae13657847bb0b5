#!/usr/bin/env python3
"""A window of another program on the launcher's window endpoints.

window_peer.py ID TITLE COUNT [REFUSE]: publishes window ID with TITLE in the endpoint folder,
prints "ready", then one JSON line per record it reads ({"msg", "wParam", "lParam", "tag",
"gameId", "text", "status"} with the GameNotifyData fields when the data is one), answering
each as delivered (or refused with REFUSE=1). Ends after COUNT records or 120 seconds (a loaded machine can take long between records).
"""
import json
import os
import socket
import struct
import sys
import time

MAGIC = 0x31495756


def folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/") and os.path.isdir(runtime):
        path = os.path.join(runtime, "vorn-windows")
    else:
        path = "/tmp/vorn-windows-%d" % os.geteuid()
    os.makedirs(path, mode=0o700, exist_ok=True)
    return path


def main():
    window, title, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    refuse = len(sys.argv) > 4 and sys.argv[4] == "1"
    base = os.path.join(folder(), window)
    if os.path.exists(base):
        os.unlink(base)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    server.bind(base)
    server.listen(16)
    with open(base + ".title", "w", encoding="utf-8") as f:
        f.write(title)
    print("ready", flush=True)
    server.settimeout(1.0)
    deadline = time.time() + 120
    seen = 0
    while seen < count and time.time() < deadline:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        with conn:
            record = conn.recv(65536 + 64)
            if len(record) < 32:
                continue
            magic, msg, wparam, lparam, tag, length = struct.unpack("<IIQqII", record[:32])
            line = {"msg": msg, "wParam": wparam, "lParam": lparam, "tag": tag, "length": length}
            data = record[32:]
            if len(data) == 528:
                game_id, text, status = struct.unpack("<i520si", data)
                line.update(gameId=game_id, text=text.decode("utf-16-le").rstrip("\0"), status=status)
            print(json.dumps(line), flush=True)
            try:
                conn.send(struct.pack("<IIq", MAGIC, 0 if refuse else 1, 0))
            except OSError:
                pass
            seen += 1
    os.unlink(base)
    os.unlink(base + ".title")


main()
