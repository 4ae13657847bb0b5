/*
 * Runs a Python HTTPS server as a child process, so that the upload tests talk to a real TLS peer
 * on this machine. The constructor makes a certificate, starts the script through a pipe and waits
 * for one line holding the port and process id. After that the client reaches the server through
 * the socket, and the test learns what arrived from a log file that requests() reads back. The
 * destructor stops the child before the temporary folder is destroyed.
 */
#pragma once

#include "tests/support/Command.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/types.h>

// A local HTTPS peer (Python's ssl and http.server) with a test CA from openssl. PUT checks
// the request signature with its own copy of the secret (401 on a mismatch) and answers by
// the path: "refuse" 403, "partial" 206, "empty" 204, "moved" 302, "hangup" closes the
// connection without an answer (logged as 0), otherwise 200; each PUT
// appends "<status> <path> <body length>" to a log. GET answers /ok with a body, /moved
// with a redirect and anything else with 404.
class CrashUploadPeer
{
public:
    explicit CrashUploadPeer(const std::string& secret)
    {
        const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
        std::string certError;
        ok = vorn::test::selfSignedCertificate("-subj /CN=localhost -addext subjectAltName=DNS:localhost",
                                               cert, key, certError);
        caFile = cert;
        logFile = dir.file("requests.log");
        // Created empty so that requests() has a file to read before the first PUT.
        dir.write("requests.log", "");
        const std::string script = dir.write("peer.py", kScript);
        pipe = ::popen(("exec python3 " + vorn::test::shellQuote(script) + " " +
                        vorn::test::shellQuote(cert) + " " + vorn::test::shellQuote(key) + " " +
                        vorn::test::shellQuote(secret) + " " + vorn::test::shellQuote(logFile))
                           .c_str(),
                       "r");
        // Both stay 0 if nothing can be read, so the destructor sends no signal; kill with pid 0
        // would hit the caller's whole process group.
        int port = 0;
        long id = 0;
        // Blocks until the script prints its line, which it does once the socket is bound and
        // listening, so a client can connect straight away. If the script exits early, the read
        // ends short of two values and ok becomes false.
        ok = ok && pipe && std::fscanf(pipe, "%d %ld", &port, &id) == 2;
        pid = static_cast<pid_t>(id);
        host = "localhost:" + std::to_string(port);
    }
    ~CrashUploadPeer()
    {
        // The signal must come first: pclose waits for the child, and the server loop doesn't end
        // by itself.
        if (pid > 0)
            ::kill(pid, SIGTERM);
        if (pipe)
            ::pclose(pipe);
    }
    std::string requests() const { return vorn::test::TempDir::read(logFile); }

    vorn::test::TempDir dir;
    bool ok = false;
    std::string host;
    std::string caFile;
    std::string logFile;

private:
    FILE* pipe = nullptr;
    pid_t pid = 0;

    // A wrong signature gives 401 whatever the path says; the other outcomes need a valid one. The
    // log line is written and its file closed before the answer goes out, so a client that has its
    // answer can read the line at once. Port 0 lets the system pick a free port.
    static constexpr const char* kScript = R"(import hashlib, hmac, http.server, os, ssl, sys, urllib.parse
cert, key, secret, log = sys.argv[1:5]
class Peer(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *args):
        pass
    def answer(self, status, body=b'', location=None):
        self.send_response(status)
        if location:
            self.send_header('Location', location)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_PUT(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        auth = dict(p.split('=', 1) for p in self.headers.get('Authorization', '').split('&') if '=' in p)
        key_time = auth.get('q-key-time', '')
        sign_key = hmac.new(secret.encode(), key_time.encode(), hashlib.sha1).hexdigest()
        canonical = 'put\n' + self.path + '\n\nhost=' + urllib.parse.quote(self.headers.get('Host', ''), safe='') + '\n'
        to_sign = 'sha1\n' + key_time + '\n' + hashlib.sha1(canonical.encode()).hexdigest() + '\n'
        signature = hmac.new(sign_key.encode(), to_sign.encode(), hashlib.sha1).hexdigest()
        good = hmac.compare_digest(signature, auth.get('q-signature', '')) and auth.get('q-sign-time') == key_time
        status = 401 if not good else 403 if 'refuse' in self.path else 206 if 'partial' in self.path \
            else 204 if 'empty' in self.path else 302 if 'moved' in self.path else 200
        if good and 'hangup' in self.path:
            status = 0
        with open(log, 'a') as f:
            f.write('%d %s %d\n' % (status, self.path, len(body)))
        if status == 0:
            self.close_connection = True
            return
        self.answer(status, location='/elsewhere' if status == 302 else None)
    def do_GET(self):
        if self.path == '/ok':
            self.answer(200, b'the body\x00 with a zero')
        elif self.path == '/moved':
            self.answer(302, b'moved', '/ok')
        else:
            self.answer(404, b'not here')
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Peer)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], os.getpid(), flush=True)
server.serve_forever()
)";
};
