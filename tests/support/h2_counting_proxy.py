#!/usr/bin/env python3
"""An HTTP/2 server over TLS behind a forwarder that counts the connections clients open.

usage: h2_counting_proxy.py --htdocs DIR --cert PEM --key PEM --count FILE [--server nghttpd]
                           [--parent-pid PID]

Starts the HTTP/2 server (nghttpd, which offers h2 by ALPN) on a free port of 127.0.0.1 and listens
on another ephemeral port, printing "PORT <n>" on stdout once both accept connections. Every
connection accepted is counted (FILE holds the count, rewritten whole after each) and forwarded to
the server byte for byte. Exits, taking the server with it, when stdin reaches end of file or the
parent process is gone. Prints
"NOSERVER <reason>" and exits 3 when the server cannot be started.
"""
import argparse
import os
import socket
import subprocess
import sys
import threading
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_accepting(port, server, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if server.poll() is not None:
            return False
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.02)
    return False


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for sock in (sink, source):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--htdocs", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--count", required=True)
    parser.add_argument("--server", default="nghttpd")
    parser.add_argument("--parent-pid", type=int, default=os.getppid())
    args = parser.parse_args()

    port = free_port()
    try:
        server = subprocess.Popen([args.server, "-a", "127.0.0.1", "-d", args.htdocs, str(port), args.key,
                                   args.cert], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    except OSError as error:
        print("NOSERVER %s" % error, flush=True)
        sys.exit(3)
    if not wait_accepting(port, server):
        server.kill()
        print("NOSERVER %s did not accept connections" % args.server, flush=True)
        sys.exit(3)
    # The forwarder's connection made to see the server accept is not a client's: no count yet.

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    lock = threading.Lock()
    accepted = [0]

    def write_count():
        temporary = args.count + ".new"
        with open(temporary, "w") as out:
            out.write("%d\n" % accepted[0])
        os.replace(temporary, args.count)

    write_count()

    def accept_loop():
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            with lock:
                accepted[0] += 1
                write_count()
            try:
                upstream = socket.create_connection(("127.0.0.1", port))
            except OSError:
                client.close()
                continue
            for source, sink in ((client, upstream), (upstream, client)):
                threading.Thread(target=pump, args=(source, sink), daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    def parent_gone():
        while os.getppid() == args.parent_pid:
            time.sleep(0.5)
        server.kill()
        os._exit(0)

    threading.Thread(target=parent_gone, daemon=True).start()
    try:
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()
