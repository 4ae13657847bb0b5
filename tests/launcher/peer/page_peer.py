#!/usr/bin/env python3
"""HTTPS page server for the launcher's page tests, on 127.0.0.1 port 0.

Usage: page_peer.py CERT KEY ROOT. Prints the port, then serves ROOT's files as HTML (any
name) and /redirect?to=U as a 302 to U; anything else is a 404 page. A file NAME.headers beside a
file holds header lines ("Name: value") sent with it in place of the HTML type; a line "Status: N" there
answers N with those headers and no body. Every request target
(path and query) goes on a line of ROOT/requests.log.
"""
import http.server
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../support'))
import https_peer  # noqa: E402

cert, key, root = sys.argv[1:4]
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        data = body.encode()
        self.send_response(status)
        if not any(name.lower() == "content-type" for name, _ in headers):
            self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with log_lock, open(os.path.join(root, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/redirect":
            self.answer(302, "", [("Location", urllib.parse.parse_qs(url.query)["to"][0])])
            return
        path = os.path.normpath(os.path.join(root, url.path.lstrip("/")))
        if path.startswith(root) and os.path.isfile(path) and not path.endswith("requests.log"):
            headers = []
            if os.path.isfile(path + ".headers"):
                with open(path + ".headers", encoding="utf-8") as f:
                    headers = [tuple(part.strip() for part in line.split(":", 1)) for line in f if ":" in line]
            status = [value for name, value in headers if name.lower() == "status"]
            if status:
                self.send_response(int(status[0]))
                self.send_header("Content-Type", "text/html; charset=utf-8")
                for name, value in headers:
                    if name.lower() != "status":
                        self.send_header(name, value)
                self.end_headers()
                return
            with open(path, encoding="utf-8") as f:
                self.answer(200, f.read(), headers)
        else:
            self.answer(404, "<html><body style='background:#FFFFFF'>missing</body></html>")


https_peer.serve(Handler, cert, key)
