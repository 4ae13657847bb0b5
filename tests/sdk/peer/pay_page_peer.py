"""Plain HTTP pay pages for the pay window tests, on 127.0.0.1 port 0.

Usage: pay_page_peer.py LOG. Prints the port, then answers every GET with a small page and
appends the request's path and query to LOG, one line each, before answering.
"""
import http.server
import sys
import threading

log_path = sys.argv[1]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        with log_lock, open(log_path, 'a') as log:
            log.write(self.path + '\n')
        body = b'<html><head><title>pay</title></head><body>pay</body></html>'
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
