#!/usr/bin/env python3
"""Another program reporting to the launcher's window through its endpoint.

report_peer.py ID COUNT: sends COUNT records to window ID, each one answered before the next:
the installer's failure reports (download, then release) with its progress and an activation
between them. Prints "delivered N" for the records the window took, then ends.
"""
import os
import socket
import struct
import sys

MAGIC = 0x31495756
WM_USER = 0x0400
ACTIVATE, RELEASE_RESULT, DOWNLOAD_RESULT, DOWNLOAD_PROGRESS = (WM_USER + 109, WM_USER + 110,
                                                               WM_USER + 111, WM_USER + 112)


def endpoint(window):
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if runtime.startswith("/") and os.path.isdir(runtime):
        return os.path.join(runtime, "vorn-windows", window)
    return os.path.join("/tmp/vorn-windows-%d" % os.geteuid(), window)


def main():
    window, count = sys.argv[1], int(sys.argv[2])
    delivered = 0
    for i in range(count):
        if i % 10 == 5:
            msg, wparam = DOWNLOAD_PROGRESS, i % 100
        elif i % 10 == 7:
            msg, wparam = ACTIVATE, 0
        elif i == count // 2:
            msg, wparam = RELEASE_RESULT, 1
        else:
            msg, wparam = DOWNLOAD_RESULT, 1
        with socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET) as s:
            s.settimeout(20)
            s.connect(endpoint(window))
            s.send(struct.pack("<IIQqII", MAGIC, msg, wparam, 0, 0, 0))
            reply = s.recv(64)
            if len(reply) == 16 and struct.unpack("<IIq", reply)[1] == 1:
                delivered += 1
    print("delivered %d" % delivered, flush=True)


if __name__ == "__main__":
    main()
