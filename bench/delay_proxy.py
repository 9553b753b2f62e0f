#!/usr/bin/env python3
"""A TCP forwarder on 127.0.0.1 that adds a round trip's delay, for bench/measure.py.

    delay_proxy.py --target PORT [--rtt-ms 40] [--cut-after BYTES] --port-file FILE

Every connection it accepts waits one round trip before it is forwarded (the handshake with a
distant server), and every piece of data reaches the other side half a round trip after it arrived,
in order, without any bound on the rate. It counts the bytes forwarded from the target to the
clients; with --cut-after, it closes every connection once that many have been forwarded, and every
later one at once. SIGTERM or SIGINT prints the count ("SENT <n>") on stdout and ends it.
"""
import argparse
import asyncio
import os
import signal
import sys


class Forwarder:
    def __init__(self, target, rtt, cut_after):
        self.target = target
        self.one_way = rtt / 2
        self.rtt = rtt
        self.cut_after = cut_after
        self.sent = 0

    def cut(self):
        return self.cut_after is not None and self.sent >= self.cut_after

    async def serve(self, client_reader, client_writer):
        server_writer = None
        try:
            if self.cut():
                return
            await asyncio.sleep(self.rtt)
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target)
            await asyncio.gather(self.pump(client_reader, server_writer, False),
                                 self.pump(server_reader, client_writer, True))
        except (ConnectionError, OSError, asyncio.CancelledError):
            pass  # a client or server gone, or the forwarder stopping
        finally:
            client_writer.close()
            if server_writer is not None:
                server_writer.close()

    async def pump(self, reader, writer, to_client):
        queue = asyncio.Queue()
        loop = asyncio.get_running_loop()

        async def deliver():
            while True:
                due, data = await queue.get()
                delay = due - loop.time()
                if delay > 0:
                    await asyncio.sleep(delay)
                if data is None:
                    break
                if to_client:
                    if self.cut_after is not None:
                        data = data[:max(0, self.cut_after - self.sent)]
                    self.sent += len(data)
                writer.write(data)
                await writer.drain()
                if to_client and self.cut():
                    break
            writer.close()

        delivery = asyncio.ensure_future(deliver())
        try:
            while not delivery.done():
                data = await reader.read(256 * 1024)
                queue.put_nowait((loop.time() + self.one_way, data or None))
                if not data:
                    break
            await delivery
        except (ConnectionError, OSError):
            delivery.cancel()
            writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--rtt-ms", type=float, default=40)
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    forwarder = Forwarder(args.target, args.rtt_ms / 1000, args.cut_after)
    server = await asyncio.start_server(forwarder.serve, "127.0.0.1", 0)
    with open(args.port_file + ".new", "w") as out:
        out.write("%d\n" % server.sockets[0].getsockname()[1])
    os.replace(args.port_file + ".new", args.port_file)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    print("SENT %d" % forwarder.sent, flush=True)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
