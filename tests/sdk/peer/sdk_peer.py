"""The SDK server for the SDK's tests and benchmark: HTTPS on 127.0.0.1, port 0.

Usage: sdk_peer.py CERT KEY LOG SCRIPT. Prints the port, then serves until it is ended.

Each request appends one JSON line to LOG, written before the answer: method, path, query,
headers (in order), the body's field names in order, the raw body, "ts", and "decoded", the
request object read back from "p" by this file's own rendering of the SDK's scrambling
("decode_error" when that fails).

The answer comes from SCRIPT, a JSON object read again for every request: the entry under the
request's "ac", else under "*", else {"json": {"code": 0, "msg": "ok"}}. An entry may hold:
  status      HTTP status (200)
  json        the reply object; with "plain" (any JSON value, or a text with "plain_text")
              its "data" becomes {"d": scrambled, "ts": ts}, "ts" (a number or text) default
              1738310709
  raw         the reply body as text (non-JSON, empty)
  big         a reply of that many bytes: {"code":0,"msg":"xxx…"}
  location    a Location header
  chunks      the body sent chunked in that many pieces
  delay       seconds to wait before answering
"""
import base64, http.server, json, os, sys, threading, time, urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../support'))
import https_peer  # noqa: E402

cert, key, log_path, script_path = sys.argv[1:5]
log_lock = threading.Lock()


def b64url_decode(text):
    return base64.urlsafe_b64decode(text + '=' * (-len(text) % 4))


def unscramble_request(scrambled, ts):
    """Undoes the request transform: tail, odd pieces, even pieces back to piece order."""
    length = len(scrambled)
    each = length // 6
    if each <= 1:
        text = scrambled
    else:
        sizes, at, piece = [], 0, 0
        while True:
            size = each - 1 if piece % 2 == 0 else each
            if length - at <= size:
                break
            sizes.append(size)
            at += size
            piece += 1
        tail = length - at
        pieces = [None] * len(sizes)
        pos = tail
        for order in (1, 0):
            for i, size in enumerate(sizes):
                if i % 2 == order:
                    pieces[i] = scrambled[pos:pos + size]
                    pos += size
        text = ''.join(pieces) + scrambled[:tail]
    if not text.endswith(ts):
        raise ValueError('the time stamp does not end the text')
    return b64url_decode(text[:len(text) - len(ts)]).decode('utf-8')


def scramble_reply(plain, ts_text):
    """The server's side of the reply transform: the last h characters move to the front."""
    text = base64.urlsafe_b64encode(plain.encode('utf-8')).decode().rstrip('=') + ts_text
    n = len(text)
    c = n // 4
    if c < 2:
        return text
    h = n % c or c
    return text[n - h:] + text[:n - h]


def ts_text(ts):
    if isinstance(ts, bool):
        return ''
    if isinstance(ts, (int, float)):
        return str(int(ts))
    return ts if isinstance(ts, str) else ''


class Peer(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('latin-1')
        pairs = [piece.split('=', 1) for piece in body.split('&') if piece]
        fields = dict((p[0], p[1] if len(p) > 1 else '') for p in pairs)
        query = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(self.path).query))
        record = {'method': 'POST', 'path': self.path, 'query': query,
                  'headers': [[k, v] for k, v in self.headers.items()],
                  'fields': [p[0] for p in pairs], 'body': body, 'ts': fields.get('ts')}
        try:
            plain = unscramble_request(urllib.parse.unquote(fields.get('p', ''), 'latin-1'),
                                       fields.get('ts', ''))
            record['decoded_text'] = plain
            record['decoded'] = json.loads(plain)
        except Exception as error:
            record['decode_error'] = str(error)
        with log_lock, open(log_path, 'a') as log:
            log.write(json.dumps(record) + '\n')
        self.answer(query.get('ac', ''))

    def answer(self, ac):
        try:
            with open(script_path) as f:
                script = json.load(f)
        except (OSError, ValueError):
            script = {}
        entry = script.get(ac, script.get('*', {'json': {'code': 0, 'msg': 'ok'}}))
        if entry.get('delay'):
            time.sleep(entry['delay'])
        if 'raw' in entry:
            payload = entry['raw'].encode('utf-8')
        elif 'big' in entry:
            payload = b'{"code":0,"msg":"' + b'x' * max(0, entry['big'] - 19) + b'"}'
        else:
            reply = dict(entry.get('json', {}))
            if 'plain' in entry or 'plain_text' in entry:
                plain = entry['plain_text'] if 'plain_text' in entry else json.dumps(entry['plain'])
                ts = entry.get('ts', 1738310709)
                reply['data'] = {'d': scramble_reply(plain, ts_text(ts)), 'ts': ts}
            payload = json.dumps(reply, ensure_ascii=False).encode('utf-8')
        self.send_response(entry.get('status', 200))
        if entry.get('location'):
            self.send_header('Location', entry['location'])
        chunks = entry.get('chunks', 0)
        if chunks:
            self.send_header('Transfer-Encoding', 'chunked')
            self.end_headers()
            size = max(1, -(-len(payload) // chunks))
            for at in range(0, len(payload), size):
                piece = payload[at:at + size]
                self.wfile.write(b'%x\r\n%s\r\n' % (len(piece), piece))
                self.wfile.flush()
                time.sleep(0.01)
            self.wfile.write(b'0\r\n\r\n')
        else:
            self.send_header('Content-Length', str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)


https_peer.serve(Peer, cert, key)
