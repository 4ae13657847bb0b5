"""A WebSocket server that gives the answers a real one would not, for the hall client's
hostile-input tests. Usage: crafted_ws_peer.py DIR. Prints the port. The request path picks the
answer; what the client sends after the handshake is written to DIR/<path>.bin."""
import base64, hashlib, os, socket, struct, sys, threading, signal

signal.alarm(120)
folder = sys.argv[1]
listener = socket.socket()
listener.bind(('127.0.0.1', 0))
listener.listen(32)
print(listener.getsockname()[1], flush=True)


def frame(opcode, data, fin=True, first=None, mask=None):
    n = len(data)
    head = bytes([first if first is not None else (0x80 if fin else 0) | opcode])
    bit = 0x80 if mask else 0
    if n < 126:
        head += bytes([bit | n])
    elif n < 65536:
        head += bytes([bit | 126]) + struct.pack('>H', n)
    else:
        head += bytes([bit | 127]) + struct.pack('>Q', n)
    if mask:
        head += mask
        data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
    return head + data


def serve(conn):
    buf = b''
    while b'\r\n\r\n' not in buf:
        data = conn.recv(4096)
        if not data:
            return
        buf += data
    head = buf.split(b'\r\n\r\n', 1)[0]
    lines = head.split(b'\r\n')
    path = lines[0].split(b' ')[1].decode().rsplit('/', 1)[-1]
    key = [l.split(b':', 1)[1].strip() for l in lines if l.lower().startswith(b'sec-websocket-key:')][0]
    accept = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
    ok = b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: '
    answers = {
        'notfound': b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n',
        'badaccept': ok + base64.b64encode(b'x' * 20) + b'\r\n\r\n',
        'withframes': ok + accept + b'\r\n\r\n' + frame(1, b'hi') + frame(8, struct.pack('>H', 4001)) + frame(1, b'late'),
        'reserved': ok + accept + b'\r\n\r\n' + frame(1, b'r', first=0xC1),
        'opcode': ok + accept + b'\r\n\r\n' + frame(3, b'o'),
        'masked': ok + accept + b'\r\n\r\n' + frame(1, b'm', mask=b'\x01\x02\x03\x04'),
        'toplength': ok + accept + b'\r\n\r\n' + bytes([0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1]),
        'big': ok + accept + b'\r\n\r\n' + bytes([0x82, 0x7F]) + struct.pack('>Q', 1024 * 1024 + 1) + b'x' * 100,
        'enormous': ok + accept + b'\r\n\r\n' + bytes([0x82, 0x7F]) + struct.pack('>Q', 1 << 40) + b'x' * 100,
        'fragctl': ok + accept + b'\r\n\r\n' + frame(1, b'a', fin=False) + frame(9, b'p') + frame(0, b'b'),
        'continuation': ok + accept + b'\r\n\r\n' + frame(0, b'c'),
        'hugeheader': b'HTTP/1.1 101 Switching Protocols\r\n' + b'X: ' + b'y' * 20000 + b'\r\n\r\n',
    }
    if path == 'closeduring':
        conn.close()
        return
    if path == 'pingflood':
        # Pings, 64 MiB of them, and none of the pongs read; then the bytes stop.
        conn.sendall(ok + accept + b'\r\n\r\n')
        batch = frame(9, b'p' * 125) * 8192
        try:
            for _ in range(64):
                conn.sendall(batch)
        except OSError:
            pass
        with open(folder + '/pingflood.tmp', 'wb') as f:
            f.write(b'')
        os.rename(folder + '/pingflood.tmp', folder + '/pingflood.bin')
        threading.Event().wait(30)
        conn.close()
        return
    conn.sendall(answers[path])
    conn.settimeout(3)
    got = b''
    try:
        while True:
            data = conn.recv(65536)
            if not data:
                break
            got += data
    except OSError:
        pass
    with open(folder + '/' + path + '.tmp', 'wb') as f:
        f.write(got)
    os.rename(folder + '/' + path + '.tmp', folder + '/' + path + '.bin')
    conn.close()


while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
