#!/usr/bin/python3
"""The demo's game server: a stand-in on the loopback that speaks the game's wire frames, so
that the network scene has a server to talk to on a machine with nothing else.

Frames are a 16-byte little-endian header (magic 0xB9B9B9B9, body length, kind, param, head
length, reserved) and a body. The bodies of data frames (kind 3) are masked with the MD5
digest of (a sender value, the key constant) packed as two little-endian u16: the client's
sender value (the param of its first data frame) for what it sends, the server's own for
what it answers. Both numbers come from the client's settings file.

What it does with each connection:
  - every data frame is answered with its own head and body (the scene shows the answers);
  - the first connection that gets two answers is closed after them, once in the server's
    life, so the scene has a server close to reconnect after;
  - heartbeats (kind 1) are answered with a bodiless frame, which the client drops;
  - with --bad magic or --bad length, the first data frame of the first connection is
    answered with a frame whose magic is wrong, or whose header claims more body bytes than
    any frame may have: the client must take it as a protocol error.

The first line of output is the port; the server runs until it is stopped.

usage: demo-game-server.py --settings <vorn-settings.json> [--bad magic|length]
"""

import argparse
import asyncio
import hashlib
import json
import struct
import sys

MAGIC = 0xB9B9B9B9
HEADER = struct.Struct("<IIHHHH")
KIND_HEARTBEAT = 1
KIND_DATA = 3
# More than the largest body a client accepts (40948 bytes).
TOO_LONG = 1 << 20


def key_for(value, constant):
    return hashlib.md5(struct.pack("<HH", value, constant)).digest()


def mask(body, key):
    return bytes(b ^ key[i % 16] for i, b in enumerate(body))


class Server:
    def __init__(self, sender, constant, bad):
        self.sender = sender
        self.constant = constant
        self.send_key = key_for(sender, constant)
        self.bad = bad
        self.connections = 0
        self.closed_once = False

    def bad_frame(self):
        if self.bad == "magic":
            return b"XXXX" + bytes(12)
        return HEADER.pack(MAGIC, TOO_LONG, KIND_DATA, self.sender, 1, 0)

    async def handle(self, reader, writer):
        index = self.connections
        self.connections += 1
        recv_key = None
        answers = 0
        try:
            while True:
                raw = await reader.readexactly(16)
                magic, length, kind, param, head_length, _ = HEADER.unpack(raw)
                if magic != MAGIC or length > 16384:
                    print(f"demo-game-server: a frame with magic {magic:#x} and {length} body bytes; closing",
                          file=sys.stderr)
                    return
                body = await reader.readexactly(length) if length else b""
                if kind == KIND_HEARTBEAT:
                    writer.write(HEADER.pack(MAGIC, 0, KIND_HEARTBEAT, 0, 0, 0))
                    await writer.drain()
                    continue
                if kind != KIND_DATA or not length:
                    continue
                if recv_key is None:
                    recv_key = key_for(param, self.constant)
                body = mask(body, recv_key)
                if self.bad and index == 0:
                    writer.write(self.bad_frame())
                    await writer.drain()
                    # The client closes; what it may still send is read and dropped.
                    await reader.read()
                    return
                payload = mask(body, self.send_key)
                writer.write(HEADER.pack(MAGIC, len(payload), KIND_DATA, self.sender, head_length, 0) + payload)
                await writer.drain()
                answers += 1
                if answers == 2 and not self.closed_once:
                    self.closed_once = True
                    return
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            writer.close()


def settings_values(path):
    try:
        with open(path) as f:
            settings = json.load(f)
        return int(settings["net_sender_value"]), int(settings["net_key_constant"])
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"demo-game-server: {path} gives no net_sender_value and net_key_constant ({e})")


async def main():
    parser = argparse.ArgumentParser(description="The demo's game server on the loopback.")
    parser.add_argument("--settings", required=True, help="the client's vorn-settings.json")
    parser.add_argument("--bad", choices=("magic", "length"), help="answer the first message with a bad frame")
    args = parser.parse_args()
    sender, constant = settings_values(args.settings)
    server = Server(sender, constant, args.bad)
    listener = await asyncio.start_server(server.handle, "127.0.0.1", 0)
    print(listener.sockets[0].getsockname()[1], flush=True)
    async with listener:
        await listener.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
