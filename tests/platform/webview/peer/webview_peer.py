"""HTTPS page server for the web view tests, on 127.0.0.1 port 0.

Usage: webview_peer.py CERT KEY ROOT. Prints the port, then serves ROOT's files and:
  /hold          answers only once /release was asked for (a resource that keeps a page busy)
  /release       lets /hold answer
  /status/N      an HTML page with status N
  /empty/N       status N with the HTML type and no body (204, 205, 304)
  /interim/N     an interim status N alone, then the connection closes
  /early/N       an interim status N, then an HTML page
  /redirect?to=U a 302 to U
  /cookie        sets the cookie "kept=1" with Max-Age=3600
  /loop          a 302 to itself
  /attachment    an HTML page sent as a download (Content-Disposition: attachment)
Files without a known extension go out as application/octet-stream.
Every request path goes on a line of ROOT/requests.log.
"""
import http.server
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../support'))
import https_peer  # noqa: E402

cert, key, root = sys.argv[1:4]
released = threading.Event()
log_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with log_lock, open(os.path.join(root, "requests.log"), "a") as log:
            log.write(url.path + "\n")
        if url.path == "/hold":
            released.wait(60)
            self.answer(200, "held")
        elif url.path == "/release":
            released.set()
            self.answer(200, "released")
        elif url.path.startswith("/status/"):
            self.answer(int(url.path[8:]), "<html><body>status</body></html>")
        elif url.path.startswith("/empty/"):
            self.send_response(int(url.path[7:]))
            self.send_header("Content-Type", "text/html; charset=utf-8")
            if url.path[7:] == "205":
                self.send_header("Content-Length", "0")
            self.end_headers()
        elif url.path.startswith("/interim/") or url.path.startswith("/early/"):
            status = url.path.rsplit("/", 1)[1]
            self.wfile.write(("HTTP/1.1 " + status + " Interim\r\n\r\n").encode())
            self.wfile.flush()
            if url.path.startswith("/interim/"):
                self.close_connection = True
            else:
                self.answer(200, "<html><body>after an interim answer</body></html>")
        elif url.path == "/redirect":
            target = urllib.parse.parse_qs(url.query)["to"][0]
            self.answer(302, "", [("Location", target)])
        elif url.path == "/loop":
            self.answer(302, "", [("Location", "/loop")])
        elif url.path == "/attachment":
            self.answer(200, "<html><body>saved</body></html>",
                        [("Content-Disposition", 'attachment; filename="page.html"')])
        elif url.path == "/cookie":
            self.answer(200, "<html><body>cookie</body></html>", [("Set-Cookie", "kept=1; Max-Age=3600; Path=/")])
        else:
            super().do_GET()


https_peer.serve(Handler, cert, key)
