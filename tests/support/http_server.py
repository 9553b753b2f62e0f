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

    REQUEST <method> <target> <path> <connection> <in flight>
    HEADER <name> <value>
    END

<target> is the request target exactly as sent; <path> is its path and query, also for a target in
absolute form ("GET http://host/a?b HTTP/1.1", as a client sends it to a proxy), so the server serves
as the proxy of a client that cannot resolve its host. <connection> numbers the connection the
request came on (1 for the first one accepted), so a test sees which requests shared one. <in flight>
counts the requests being answered when it arrived, itself included, so a test sees how many a
client had under way at once.

ROUTES.json is read afresh for every request, so a test may change it at any time (write it to a
temporary name and rename it into place):

    {"root": "/dir/to/serve" | null,
     "keep_alive": false,             answers leave the connection open for the next request
     "routes": {"/path?query" or "/path": {
         "status": 200, "reason": "OK",
         "headers": [["Name", "value"], ...],
         "body_hex": "...", or "body_copy": "/file/holding/the/body" (read whole, sent as body_hex
         is), or "body_file": "/file/to/serve" (streamed in blocks),
         "content_length": "auto" (the body's size) | "none" | any header text,
         "chunked": false,            chunked transfer coding, no Content-Length unless given
         "redirect": "/other",        status 302 (unless given) with this Location
         "drop_after": -1,            close the connection after this many body bytes
         "stall_after": -1,           go silent after this many body bytes...
         "stall_before_headers": false,  ...or before sending anything
         "stall_seconds": 60,         ...for this long (at most MAX_STALL_SECONDS), then close,
         "stall_until_file": null,    ...or sooner, once this file exists: the test ends the stall
         "ignore_ranges": false,      answer a Range request with the whole body, as some servers do
         "trickle_ms": 0,             send the body one byte at a time, this long apart
         "delay_ms": 0,               wait this long before answering (requests then overlap)
         "fail_first": 0,             the first this many requests for the route...
         "fail_status": 503}}}        ...get this status and a short body instead

A target matches a route by its path and query first, then by its path alone; then a file under
"root"; otherwise the answer is 404.

Range requests ("Range: bytes=N-" or "bytes=N-M") get 206 with the part asked for and its
Content-Range, or 416 beyond the end. With If-Range, the part is sent only when the value equals the
route's ETag or Last-Modified header (a served file's own: its size and time); otherwise the whole
body. drop_after and stall_after count the bytes of the body actually sent.
"""

import argparse
import email.utils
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

    def setup(self):
        super().setup()
        self.connection_number = self.server.next_connection_number()

    def do_GET(self):
        self.answer(send_body=True)

    def do_POST(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        in_flight = self.server.begin_answer()
        try:
            self.answer_counted(send_body, in_flight)
        finally:
            self.server.end_answer()

    def answer_counted(self, send_body, in_flight):
        path = path_of(self.path)
        self.server.record(self.command, self.path, path, self.headers.items(), self.connection_number,
                           in_flight)
        config = self.server.load_config()
        if not config.get("keep_alive"):
            self.close_connection = True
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
        delay = float(route.get("delay_ms", 0)) / 1000
        if delay > 0:
            time.sleep(min(delay, MAX_STALL_SECONDS))
        if self.server.count_request(self.path) <= int(route.get("fail_first", 0)):
            route = {"status": int(route.get("fail_status", 503)), "body_hex": b"failed for now".hex()}
        status = int(route.get("status", 302 if route.get("redirect") else 200))
        headers = [tuple(pair) for pair in route.get("headers", [])]
        if route.get("redirect"):
            headers.append(("Location", route["redirect"]))
        if route.get("body_file"):
            body_file = route["body_file"]
            size = os.path.getsize(body_file)
        elif route.get("body_copy"):
            with open(route["body_copy"], "rb") as source:
                body = source.read()
            size = len(body)
        else:
            body = bytes.fromhex(route.get("body_hex", ""))
            size = len(body)
        start, end = 0, size
        if status == 200 and not route.get("ignore_ranges"):
            validators = [value for name, value in headers if name.lower() in ("etag", "last-modified")]
            status, start, end = self.ranged(size, validators, headers)
        if route.get("body_file"):
            pieces = file_pieces(body_file, start, end)
        else:
            pieces = [body[start:end]] if end > start else []
        chunked = bool(route.get("chunked"))
        length = route.get("content_length", "none" if chunked else "auto")
        if length == "auto":
            headers.append(("Content-Length", str(end - start)))
        elif length != "none":
            headers.append(("Content-Length", str(length)))
        if chunked:
            headers.append(("Transfer-Encoding", "chunked"))
        drop_after = int(route.get("drop_after", -1))
        stall_after = int(route.get("stall_after", -1))
        if length == "none" and not chunked or drop_after >= 0 or stall_after >= 0:
            self.close_connection = True  # the end of the body is the end of the connection
        stall = Stall(min(float(route.get("stall_seconds", 60)), MAX_STALL_SECONDS), route.get("stall_until_file"))
        if route.get("stall_before_headers"):
            stall.wait()
            self.close_connection = True
            return
        self.send_head(status, route.get("reason"), headers)
        if send_body:
            trickle = float(route.get("trickle_ms", 0)) / 1000
            if trickle > 0:
                pieces = trickled(pieces, trickle)
            self.send_body(pieces, chunked, drop_after, stall_after, stall)

    def ranged(self, size, validators, headers):
        """(status, start, end) for the request's Range and If-Range; adds Content-Range to `headers`."""
        asked = self.headers.get("Range", "")
        condition = self.headers.get("If-Range")
        if not asked.startswith("bytes=") or "," in asked:
            return 200, 0, size
        if condition is not None and condition not in validators:
            return 200, 0, size
        first, _, last = asked[len("bytes="):].partition("-")
        try:
            start = int(first)
            end = min(int(last) + 1, size) if last else size
        except ValueError:
            return 200, 0, size
        if start >= size or end <= start:
            headers.append(("Content-Range", "bytes */%d" % size))
            return 416, 0, 0
        headers.append(("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size)))
        return 206, start, end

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
        info = os.stat(file_name)
        headers = [("ETag", '"%x-%x"' % (info.st_size, info.st_mtime_ns)),
                   ("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))]
        status, start, end = self.ranged(info.st_size, [value for _, value in headers], headers)
        headers.append(("Content-Length", str(end - start)))
        self.send_head(status, None, headers)
        if send_body:
            self.send_body(file_pieces(file_name, start, end), False, -1, -1, None)

    def send_head(self, status, reason, headers):
        self.send_response_only(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if self.close_connection:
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
                self.wfile.flush()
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


def trickled(pieces, pause):
    """The bytes of `pieces` one at a time, `pause` seconds apart."""
    for piece in pieces:
        for index in range(len(piece)):
            if shutting_down.wait(pause):
                return
            yield piece[index:index + 1]


def file_pieces(file_name, start=0, end=None):
    with open(file_name, "rb") as source:
        source.seek(start)
        left = (end if end is not None else os.path.getsize(file_name)) - start
        while left > 0:
            block = source.read(min(BLOCK_SIZE, left))
            if not block:
                return
            left -= len(block)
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
        self.connections = 0
        self.connections_lock = threading.Lock()
        self.route_counts = {}
        self.answering = 0

    def count_request(self, target):
        """How many requests for `target` there have been, this one included."""
        with self.connections_lock:
            self.route_counts[target] = self.route_counts.get(target, 0) + 1
            return self.route_counts[target]

    def begin_answer(self):
        """How many requests are being answered now, this one included."""
        with self.connections_lock:
            self.answering += 1
            return self.answering

    def end_answer(self):
        with self.connections_lock:
            self.answering -= 1

    def next_connection_number(self):
        with self.connections_lock:
            self.connections += 1
            return self.connections

    def load_config(self):
        try:
            with open(self.routes_file, encoding="utf-8") as source:
                return json.load(source)
        except (OSError, ValueError):
            return {}

    def record(self, method, target, path, headers, connection, in_flight):
        lines = ["REQUEST %s %s %s %d %d\n" % (hexed(method), hexed(target), hexed(path), connection, in_flight)]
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
