"""The threading HTTPS server of the test peers.

Each connection's TLS handshake runs in that connection's own thread, under a time-out: a
client that connects and then stalls (a slow or abandoned handshake) holds only its own
thread, never the accept loop, so the peer goes on answering every other client.
"""
import http.server
import socket
import ssl

HANDSHAKE_SECONDS = 30


class HttpsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, cert, key):
        super().__init__(address, handler)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(cert, key)

    def finish_request(self, request, client_address):
        request.settimeout(HANDSHAKE_SECONDS)
        try:
            connection = self.tls.wrap_socket(request, server_side=True)
        except OSError:
            # A client that refused the certificate or went away mid-handshake.
            return
        connection.settimeout(None)
        try:
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            connection.close()

    def handle_error(self, request, client_address):
        # A client that gave up mid-answer is no error of the peer's.
        pass


def serve(handler, cert, key, server_class=HttpsServer):
    """Binds 127.0.0.1 port 0, prints the port and serves until the process ends."""
    server = server_class(("127.0.0.1", 0), handler, cert, key)
    print(server.server_address[1], flush=True)
    server.serve_forever()
