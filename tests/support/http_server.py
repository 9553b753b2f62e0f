#!/usr/bin/env python3
"""Loopback HTTP server for the test suites (started by tests/support/loopback_server.cpp).

    http_server.py --routes ROUTES.json --log REQUESTS.log [--parent-pid PID]
                   [--tls-cert CERT.pem --tls-key KEY.pem]
                   [--watch-pid PID --port-file FILE]

Listens on an ephemeral port of 127.0.0.1 and prints "PORT <n>" on stdout once it accepts
connections; with a certificate and key it speaks HTTPS. It exits when stdin reaches end of file or when the parent process is gone, so a test
that crashes never leaves it behind.

A test program that cannot hand it pipes (a Windows program under Wine, which starts it as a Unix
program) gives --watch-pid and --port-file instead: the "PORT <n>" line then goes into FILE, and
the server exits when process PID is gone or ROUTES.json has been removed.

Every request is recorded in the log before it is answered, one block per request, every field in
hexadecimal so that no byte needs escaping:

    REQUEST <method> <target> <path>
    HEADER <name> <value>
    END

<target> is the request target exactly as sent; <path> is its path and query, also for a target in
absolute form ("GET http://host/a?b HTTP/1.1", as a client sends it to a proxy), so the server serves
as the proxy of a client that cannot resolve its host.

ROUTES.json is read afresh for every request, so a test may change it at any time (write it to a
temporary name and rename it into place):

    {"root": "/dir/to/serve" | null,
     "routes": {"/path?query" or "/path": {
         "status": 200, "reason": "OK",
         "headers": [["Name", "value"], ...],
         "body_hex": "...", or "body_file": "/file/to/serve",
         "content_length": "auto" (the body's size) | "none" | any header text,
         "chunked": false,            chunked transfer coding, no Content-Length unless given
         "redirect": "/other",        status 302 (unless given) with this Location
         "drop_after": -1,            close the connection after this many body bytes
         "stall_after": -1,           go silent after this many body bytes...
         "stall_before_headers": false,  ...or before sending anything
         "stall_seconds": 60,         ...for this long (at most MAX_STALL_SECONDS), then close,
         "stall_until_file": null}}}  ...or sooner, once this file exists: the test ends the stall

A target matches a route by its path and query first, then by its path alone; then a file under
"root"; otherwise the answer is 404.
"""

import argparse
import json
import os
import posixpath
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_CONNECTIONS = 32
MAX_STALL_SECONDS = 300
SOCKET_TIMEOUT_SECONDS = 60
BLOCK_SIZE = 65536

shutting_down = threading.Event()


def hexed(text):
    if isinstance(text, str):
        text = text.encode("latin-1", "replace")
    return text.hex() or "-"


def path_of(target):
    """Path and query of an origin-form or absolute-form request target."""
    if "://" in target.split("?", 1)[0]:
        rest = target.split("://", 1)[1]
        slash = rest.find("/")
        return rest[slash:] if slash >= 0 else "/"
    return target


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = SOCKET_TIMEOUT_SECONDS

    def log_message(self, format, *args):
        pass  # the request log is the record; keep the test output clean

    def do_GET(self):
        self.answer(send_body=True)

    def do_POST(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        self.close_connection = True
        path = path_of(self.path)
        self.server.record(self.command, self.path, path, self.headers.items())
        config = self.server.load_config()
        routes = config.get("routes") or {}
        route = routes.get(path) or routes.get(path.split("?", 1)[0])
        try:
            if route is not None:
                self.serve_route(route, send_body)
            else:
                self.serve_static(config.get("root"), path, send_body)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass

    def serve_route(self, route, send_body):
        status = int(route.get("status", 302 if route.get("redirect") else 200))
        headers = [tuple(pair) for pair in route.get("headers", [])]
        if route.get("redirect"):
            headers.append(("Location", route["redirect"]))
        if route.get("body_file"):
            size = os.path.getsize(route["body_file"])
            pieces = file_pieces(route["body_file"])
        else:
            body = bytes.fromhex(route.get("body_hex", ""))
            size = len(body)
            pieces = [body] if body else []
        chunked = bool(route.get("chunked"))
        length = route.get("content_length", "none" if chunked else "auto")
        if length == "auto":
            headers.append(("Content-Length", str(size)))
        elif length != "none":
            headers.append(("Content-Length", str(length)))
        if chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        stall = Stall(min(float(route.get("stall_seconds", 60)), MAX_STALL_SECONDS), route.get("stall_until_file"))
        if route.get("stall_before_headers"):
            stall.wait()
            return
        self.send_head(status, route.get("reason"), headers)
        if send_body:
            self.send_body(pieces, chunked, int(route.get("drop_after", -1)),
                           int(route.get("stall_after", -1)), stall)

    def serve_static(self, root, path, send_body):
        file_name = None
        if root:
            relative = posixpath.normpath(urllib.parse.unquote(path.split("?", 1)[0])).lstrip("/")
            candidate = os.path.realpath(os.path.join(root, relative))
            base = os.path.realpath(root)
            if os.path.commonpath([candidate, base]) == base and os.path.isfile(candidate):
                file_name = candidate
        if file_name is None:
            body = b"<html><body>not found</body></html>"
            self.send_head(404, None, [("Content-Type", "text/html"), ("Content-Length", str(len(body)))])
            if send_body:
                self.wfile.write(body)
            return
        headers = [("Content-Length", str(os.path.getsize(file_name)))]
        self.send_head(200, None, headers)
        if send_body:
            self.send_body(file_pieces(file_name), False, -1, -1, None)

    def send_head(self, status, reason, headers):
        self.send_response_only(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()

    def send_body(self, pieces, chunked, drop_after, stall_after, stall):
        cut = stall_after if stall_after >= 0 else drop_after if drop_after >= 0 else None
        sent = 0
        for piece in pieces:
            if cut is not None:
                piece = piece[: cut - sent]
            if piece:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                sent += len(piece)
            if cut is not None and sent >= cut:
                break
        self.wfile.flush()
        if cut is not None and sent >= cut:
            if stall_after >= 0:
                stall.wait()
            return  # the server closes the connection: the body ends short
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


class Stall:
    """A silence of at most `seconds`, which ends early once `until_file` (if given) exists."""

    def __init__(self, seconds, until_file):
        self.seconds = seconds
        self.until_file = until_file

    def wait(self):
        deadline = time.monotonic() + self.seconds
        while not shutting_down.is_set():
            left = deadline - time.monotonic()
            if left <= 0 or (self.until_file and os.path.exists(self.until_file)):
                return
            shutting_down.wait(min(left, 0.05) if self.until_file else left)


def file_pieces(file_name):
    with open(file_name, "rb") as source:
        while True:
            block = source.read(BLOCK_SIZE)
            if not block:
                return
            yield block


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = MAX_CONNECTIONS

    def __init__(self, routes_file, log_file):
        super().__init__(("127.0.0.1", 0), Handler)
        self.routes_file = routes_file
        self.log = open(log_file, "a", encoding="ascii")
        self.log_lock = threading.Lock()
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def load_config(self):
        try:
            with open(self.routes_file, encoding="utf-8") as source:
                return json.load(source)
        except (OSError, ValueError):
            return {}

    def record(self, method, target, path, headers):
        lines = ["REQUEST %s %s %s\n" % (hexed(method), hexed(target), hexed(path))]
        lines += ["HEADER %s %s\n" % (hexed(name), hexed(value)) for name, value in headers]
        lines.append("END\n")
        with self.log_lock:
            self.log.write("".join(lines))
            self.log.flush()

    def handle_error(self, request, client_address):
        pass  # a client that gives up (a refused certificate, a time-out) is part of the tests

    def process_request(self, request, client_address):
        # Bounded: a connection beyond the limit waits for a free slot instead of a new thread.
        self.slots.acquire()
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def watch_parent(parent_pid):
    """Ends the process when stdin closes or the parent is gone (not watched when parent_pid is 0)."""

    def stdin_closed():
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        shutting_down.set()

    threading.Thread(target=stdin_closed, daemon=True).start()
    while not shutting_down.wait(0.5):
        if parent_pid and os.getppid() != parent_pid:
            shutting_down.set()
    os._exit(0)


def watch_process(pid, routes_file):
    """Ends the process when process `pid` is gone or the routes file has been removed."""
    while True:
        time.sleep(0.5)
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            break
        except PermissionError:
            pass
        if not os.path.exists(routes_file):
            break
    os._exit(0)


def write_port_file(path, port):
    staging = path + ".new"
    with open(staging, "w", encoding="ascii") as out:
        out.write("PORT %d\n" % port)
    os.replace(staging, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--parent-pid", type=int, default=os.getppid())
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--watch-pid", type=int, default=0)
    parser.add_argument("--port-file")
    args = parser.parse_args()
    server = Server(args.routes, args.log)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        # The handshake happens in the connection's own thread, never in the accepting one.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    if args.port_file:
        write_port_file(args.port_file, server.server_address[1])
    else:
        sys.stdout.write("PORT %d\n" % server.server_address[1])
        sys.stdout.flush()
    if args.watch_pid:
        watch_process(args.watch_pid, args.routes)
    watch_parent(args.parent_pid)


if __name__ == "__main__":
    main()
