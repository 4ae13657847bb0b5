#pragma once

// A Python socket server on 127.0.0.1 for answers no real HTTP server gives, chosen by the
// request path: "/body" a declared 100 GB body that never ends, "/endless" the same without
// a length, "/header" a header value that never ends, "/headers" 80 KB of short header lines
// before a 2-byte body, "/sized/N" a body of N bytes. Run it with vorn::test::ServerProcess.

#include "tests/support/Command.h"

#include <string>

namespace vorn::test
{

inline std::string hostileHttpServerCommand()
{
    const std::string script = R"PY(
import socket, signal, threading
signal.alarm(120)
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
chunk = b'x' * (1 << 20)
def serve(c):
    try:
        data = b''
        while b'\r\n\r\n' not in data: data += c.recv(4096)
        path = data.split(b' ')[1].decode()
        if path in ('/body', '/endless'):
            c.sendall(b'HTTP/1.1 200 OK\r\n' + (b'Content-Length: 100000000000\r\n' if path == '/body' else b'') +
                      b'\r\n')
            while True: c.sendall(chunk)
        elif path == '/header':
            c.sendall(b'HTTP/1.1 200 OK\r\nX-Long: ')
            while True: c.sendall(chunk)
        elif path == '/headers':
            c.sendall(b'HTTP/1.1 200 OK\r\n' + b''.join(b'X-%05d: 0123456789\r\n' % i for i in range(4000)) +
                      b'Content-Length: 2\r\n\r\nok')
        elif path.startswith('/sized/'):
            n = int(path[7:])
            c.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % n + b'y' * n)
        c.recv(1)
    except OSError:
        pass
    c.close()
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";
    return "python3 -c " + shellQuote(script);
}

} // namespace vorn::test
