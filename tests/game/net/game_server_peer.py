#!/usr/bin/env python3
"""A game server for the network client's tests, on 127.0.0.x with a free port.

Frames are a 16-byte little-endian header (magic 0xB9B9B9B9, body length, kind, param,
head length, reserved) and a body. Data frames (kind 3) have their bodies XOR-masked with
the MD5 digest of (sender value, key constant) packed as two little-endian u16: the
client's sender value (from the first data frame's param) for what it receives, its own
for what it sends.

The first line of output is the port. Every frame received is written to the log file as
one JSON line, bodies of data frames unmasked.

Modes:
  echo            answer each data frame with the same head and body, masked with our key
  silent          read and log, never send
  sendclose N     send N data frames, then close
  sendbad N       send N data frames, then a frame with a bad magic
  control P       send a bodiless control frame with param P at once and on every heartbeat
  burst N         send N data frames in one write once the first data frame arrives
  bigheader       send a header that claims 0xFFFFFFFF body bytes
  flood N         send N control frames with param 5 at once, then never read
  dataflood N     send data frames of N bytes (head 1, the rest body) without pause
  mixedflood N    the same, each data frame followed by a control frame with param 5
  closeall        close every connection as soon as it is accepted
  reset N         after the first frame, send N data frames and half of another, then
                  reset the connection
"""

import argparse
import asyncio
import hashlib
import json
import socket
import struct
import sys

MAGIC = 0xB9B9B9B9
HEADER = struct.Struct("<IIHHHH")


def key_for(value, constant):
    return hashlib.md5(struct.pack("<HH", value, constant)).digest()


def mask(body, key):
    return bytes(b ^ key[i % 16] for i, b in enumerate(body))


class Peer:
    def __init__(self, args):
        self.args = args
        self.send_key = key_for(args.sender, args.key)
        self.log = open(args.log, "a", buffering=1)
        self.next_id = 0

    def write_log(self, record):
        self.log.write(json.dumps(record) + "\n")

    def data_frame(self, index):
        head = bytes([0x0A, index & 0xFF, 0x02])
        body = bytes((index * 7 + i) & 0xFF for i in range(40))
        payload = mask(head + body, self.send_key)
        return HEADER.pack(MAGIC, len(payload), 3, self.args.sender, len(head), 0) + payload

    async def handle(self, reader, writer):
        conn = self.next_id
        self.next_id += 1
        self.write_log({"conn": conn, "event": "connect"})
        mode, count = self.args.mode, self.args.count
        recv_key = None
        try:
            if mode == "reset":
                # After the client's first frame: by then its connect has completed.
                raw = await reader.readexactly(16)
                await reader.readexactly(HEADER.unpack(raw)[1])
            if mode in ("sendclose", "sendbad", "reset"):
                out = b"".join(self.data_frame(i) for i in range(count))
                if mode == "sendbad":
                    out += b"XXXX" + bytes(12)
                if mode == "reset":
                    out += self.data_frame(count)[:24]
                writer.write(out)
                await writer.drain()
                if mode == "reset":
                    sock = writer.get_extra_info("socket")
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                    writer.transport.abort()
                    return
                if mode == "sendclose":
                    writer.write_eof()
                # The connection stays until the client ends it.
                await reader.read()
                return
            if mode == "closeall":
                return
            if mode in ("dataflood", "mixedflood"):
                size = max(1, count)
                unit = HEADER.pack(MAGIC, size, 3, self.args.sender, 1, 0) + bytes(size)
                if mode == "mixedflood":
                    unit += HEADER.pack(MAGIC, 0, 2, 5, 0, 0)
                chunk = unit * max(1, 65536 // len(unit))
                while True:
                    writer.write(chunk)
                    await writer.drain()
            if mode == "control":
                writer.write(HEADER.pack(MAGIC, 0, 2, self.args.param, 0, 0))
                await writer.drain()
            if mode == "flood":
                writer.write(HEADER.pack(MAGIC, 0, 2, 5, 0, 0) * count)
                await writer.drain()
                await asyncio.Event().wait()
            if mode == "bigheader":
                writer.write(HEADER.pack(MAGIC, 0xFFFFFFFF, 3, self.args.sender, 4, 0) + bytes(100))
                await writer.drain()
            bursted = False
            while True:
                raw = await reader.readexactly(16)
                magic, length, kind, param, head_length, reserved = HEADER.unpack(raw)
                body = await reader.readexactly(length) if length else b""
                record = {"conn": conn, "magic": magic, "length": length, "kind": kind, "param": param,
                          "headLength": head_length, "reserved": reserved, "header": raw.hex()}
                if kind == 3 and length:
                    if recv_key is None:
                        recv_key = key_for(param, self.args.key)
                    body = mask(body, recv_key)
                record["body"] = body.hex()
                self.write_log(record)
                if mode == "echo" and kind == 3:
                    payload = mask(body, self.send_key)
                    writer.write(HEADER.pack(MAGIC, len(payload), 3, self.args.sender, head_length, 0) + payload)
                    await writer.drain()
                elif mode == "control" and kind == 1:
                    writer.write(HEADER.pack(MAGIC, 0, 2, self.args.param, 0, 0))
                    await writer.drain()
                elif mode == "burst" and kind == 3 and not bursted:
                    bursted = True
                    writer.write(b"".join(self.data_frame(i) for i in range(count)))
                    await writer.drain()
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        finally:
            self.write_log({"conn": conn, "event": "close"})
            writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sender", type=int, required=True)
    parser.add_argument("--key", type=int, required=True)
    parser.add_argument("--mode", required=True)
    parser.add_argument("--count", type=int, default=0)
    parser.add_argument("--param", type=int, default=0)
    parser.add_argument("--log", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    peer = Peer(args)
    server = await asyncio.start_server(peer.handle, args.host, 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
