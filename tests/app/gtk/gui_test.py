#!/usr/bin/env python3
"""Window tests of the desktop front end, on a private X server.

    gui_test.py GuiTest.test_<case>

Each run starts its own Xvfb on a free display number, so tests may run in parallel. The front end
runs as the probe executable (LORVANE_PROBE), whose worker the test scripts line by line, and as the
real launcher (LORVANE_EXECUTABLE) copied into a temporary directory with its window module
(LORVANE_DESKTOP_MODULE), its update host reached through http_proxy on the loopback server
(LORVANE_HTTP_SERVER). Exit status 77 (skipped) when Xvfb is not installed or the case skipped.
"""

import ctypes
import ctypes.util
import fcntl
import hashlib
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SCREEN_W, SCREEN_H = 1024, 768
WIDTH, HEIGHT = 400, 300
TITLE = "Lorvane v1.2"
BAND = (178, 246, 250)
STATUS = (5, 264, 390, 14)  # x, y, width, height inside the window
BAR = (5, 283, 390, 12)
BAR_BORDER = (122, 122, 122)
BAR_TROUGH = (255, 255, 255)
BAR_FILL = (38, 160, 72)
MISSING_PROGRAM_TEXT = "执行文件未找到,请从官网下载最新版本软件,谢谢 \\r\\n官网 http://www.example.com"


def die_with_parent():
    """Run in a child before exec: it gets SIGTERM when the test process dies, however that happens,
    so a killed test leaves no X server or window behind."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_for(predicate, what, timeout=10.0):
    """Polls `predicate` until it gives a true value, which is returned; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def run_reporting_skips():
    """Runs the test named on the command line; the exit status is 77 when it skipped (CTest's skip
    code for these tests), so that a skip is reported as one and not as a pass."""
    result = unittest.main(exit=False).result
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped else 0


class XServer:
    def __init__(self):
        read_end, write_end = os.pipe()
        if write_end <= 2:
            # Run with a standard stream closed, the pipe may get its number, and the child's own
            # standard streams would then cover it: move it clear of them.
            moved = fcntl.fcntl(write_end, fcntl.F_DUPFD, 3)
            os.close(write_end)
            write_end = moved
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        os.close(write_end)
        try:
            self.display = ":" + self.display_number(read_end)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
        self.env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8", NO_AT_BRIDGE="1",
                        GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        # The launcher switches GDK's OpenGL probe off for itself alone; the main program must not see it.
        self.env.pop("GDK_GL", None)

    def display_number(self, read_end):
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb ended at start")
            number += chunk
        return number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def xdotool(self, *args):
        result = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                                text=True, timeout=30)
        return result.stdout

    def windows(self, title):
        """Ids of the visible windows titled exactly `title`."""
        out = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % title.replace(".", "\\."))
        return [int(line) for line in out.split()]

    def visible_windows(self):
        out = subprocess.run(["xwininfo", "-root", "-children"], env=self.env, capture_output=True, text=True,
                             timeout=30).stdout
        ids = set()
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                wid = int(line.split()[0], 16)
                info = subprocess.run(["xwininfo", "-id", str(wid)], env=self.env, capture_output=True,
                                      text=True, timeout=30).stdout
                if "IsViewable" in info:
                    ids.add(wid)
        return ids

    def geometry(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", wid)
        values = dict(line.split("=", 1) for line in out.split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def property(self, wid, name):
        return subprocess.run(["xprop", "-id", str(wid), name], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout

    def screenshot(self):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=60).stdout
        return Picture.from_ppm(data)

    def send_close(self, wid):
        """The window manager's close: a WM_DELETE_WINDOW message, as a window manager sends it."""
        xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]

        dpy = xlib.XOpenDisplay(self.display.encode())
        assert dpy, "cannot open " + self.display
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = wid
        event.message_type = xlib.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = xlib.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        xlib.XSendEvent(dpy, wid, 0, 0, ctypes.byref(event))
        xlib.XFlush(dpy)
        xlib.XCloseDisplay(dpy)


class Picture:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def from_ppm(data):
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(data[start:at])
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        return Picture(int(fields[1]), int(fields[2]), data[at + 1:])

    @staticmethod
    def from_bmp(path):
        with open(path, "rb") as f:
            data = f.read()
        offset, = struct.unpack_from("<I", data, 10)
        width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
        assert bits == 24, bits
        stride = (width * 3 + 3) // 4 * 4
        rgb = bytearray()
        for y in range(height):
            row = data[offset + (height - 1 - y) * stride:][:width * 3]
            for x in range(width):
                b, g, r = row[x * 3:x * 3 + 3]
                rgb += bytes((r, g, b))
        return Picture(width, height, bytes(rgb))

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def region(self, x0, y0, width, height):
        return [[self.pixel(x0 + x, y0 + y) for x in range(width)] for y in range(height)]


class Probe:
    """The front end with a scripted worker (window_probe.cpp)."""

    def __init__(self, server, args=()):
        self.server = server
        self.process = subprocess.Popen([os.environ["LORVANE_PROBE"]] + list(args), env=server.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=die_with_parent)

    def send(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def answer(self, timeout=10.0):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout)
        if not ready:
            return None
        return self.process.stdout.readline().decode().strip()

    def call(self, line, timeout=10.0):
        """Sends one call and waits until the worker's call has returned."""
        self.send(line)
        word = line.split(" ", 1)[0]
        reply = self.answer(timeout)
        if reply is None:
            raise AssertionError("no answer to " + line)
        if word == "live":
            return reply
        assert reply == "ok " + word, reply
        return reply

    def exited_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        err = self.process.stderr.read().decode(errors="replace")
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                stream.close()
            except BrokenPipeError:
                pass
        return err


class Launcher:
    """The real launcher in a temporary directory, with the loopback server as its HTTP proxy. Its
    window module is copied beside it; `module` None leaves it out, bytes are written in its place.
    `build` names the environment variables of another build of the launcher and its module; `env` is
    added to its environment."""

    def __init__(self, server, routes, with_main_program, module=True,
                 build=("LORVANE_EXECUTABLE", "LORVANE_DESKTOP_MODULE"), main_program_mode=0o755, env=None):
        self.server = server
        self.dir = tempfile.TemporaryDirectory()
        self.app = os.path.join(self.dir.name, "app")
        os.mkdir(self.app)
        self.exe = os.path.join(self.app, "lorvane")
        shutil.copy(os.environ[build[0]], self.exe)
        module_path = os.path.join(self.app, os.path.basename(os.environ[build[1]]))
        if module is True:
            shutil.copy(os.environ[build[1]], module_path)
        elif module is not None:
            with open(module_path, "wb") as f:
                f.write(module)
        self.record = os.path.join(self.dir.name, "started.txt")
        if with_main_program:
            main = os.path.join(self.app, os.environ["LORVANE_MAIN_PROGRAM"])
            with open(main, "w") as f:
                f.write("#!/bin/sh\nprintf '%%s\\n' \"${GDK_GL-unset}\" > '%s.env'\nprintf '%%s\\n' \"$@\" > '%s'\n"
                        % (self.record, self.record))
            os.chmod(main, main_program_mode)
        with open(os.path.join(self.dir.name, "routes.json"), "w") as f:
            json.dump({"root": None, "routes": routes}, f)
        self.http = subprocess.Popen(
            [sys.executable, os.environ["LORVANE_HTTP_SERVER"], "--routes", os.path.join(self.dir.name, "routes.json"),
             "--log", os.path.join(self.dir.name, "requests.log"), "--parent-pid", str(os.getpid())],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.http.stdout.readline().decode()
        assert line.startswith("PORT "), line
        added = env or {}
        env = dict(server.env, http_proxy="http://127.0.0.1:%d" % int(line.split()[1]))
        for name in ("HTTP_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        env.update(added)
        self.process = subprocess.Popen([self.exe, "readme.txt"], env=env, cwd=self.dir.name,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=die_with_parent)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def exited_within(self, seconds):
        return Probe.exited_within(self, seconds)

    def await_output_end(self, seconds):
        """Waits until no process holds the launcher's standard output open any more."""
        deadline = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("the launcher's output stayed open")
            if not os.read(self.process.stdout.fileno(), 4096):
                return

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=10)
        err = self.process.stderr.read().decode(errors="replace")
        self.process.stdout.close()
        self.process.stderr.close()
        self.http.stdin.close()
        self.http.wait(timeout=30)
        self.http.stdout.close()
        self.dir.cleanup()
        return err


class GuiTest(unittest.TestCase):
    def setUp(self):
        self.server = XServer()
        self.probes = []
        self.addCleanup(self.server.stop)  # also when a later step fails

    def tearDown(self):
        for probe in self.probes:
            err = probe.stop()
            if "ERROR: AddressSanitizer" in err or "runtime error:" in err or "CRITICAL" in err:
                self.fail("the front end reported:\n" + err)

    def start(self, args=()):
        return self.shown(Probe(self.server, args))

    def start_launcher(self, routes, with_main_program=False, **options):
        if os.environ.get("LORVANE_UPDATE_SCHEME", "http") != "http":
            self.skipTest("the manifest is fetched over https, which the proxy cannot answer")
        return self.shown(Launcher(self.server, routes, with_main_program, **options))

    def shown(self, program):
        self.probes.append(program)
        self.splash = wait_for(lambda: self.server.windows(TITLE), "the splash window")[0]
        self.origin = self.server.geometry(self.splash)[:2]
        # Mapped is not yet painted: wait for the picture's corner and the band's right end.
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        end_of_band = (STATUS[0] + STATUS[2] - 1, STATUS[1] + STATUS[3] - 1)
        wait_for(lambda: (self.window_pixels(0, 0, 1, 1)[0][0] == art.pixel(0, 0) and
                          self.window_pixels(*end_of_band, 1, 1)[0][0] == BAND), "the splash to be painted")
        return program

    def window_pixels(self, x, y, width, height):
        shot = self.server.screenshot()
        return shot.region(self.origin[0] + x, self.origin[1] + y, width, height)

    def wait_for_pixels(self, what, region, predicate, timeout=10.0):
        """Painting follows a report at the next frame: poll the screen until `predicate` holds."""
        return wait_for(lambda: (lambda rows: rows if predicate(rows) else None)(self.window_pixels(*region)),
                        what, timeout)

    def open_about_box(self, trigger, title="关于 Tavelin"):
        before = self.server.visible_windows()
        if trigger == "right-click":
            self.server.xdotool("mousemove", self.origin[0] + 200, self.origin[1] + 100)
            self.server.xdotool("click", 3)
        else:
            self.server.xdotool("windowfocus", "--sync", self.splash)
            self.server.xdotool("key", trigger)
        menu = wait_for(lambda: self.server.visible_windows() - before, "the context menu after " + trigger)
        # The item's mnemonic. A menu is shown a moment before it grabs the keyboard; on a busy machine
        # a key sent in that moment is lost, so it goes again while the menu stays open.
        pressed = [0.0]

        def about_box():
            found = self.server.windows(title)
            if not found and menu & self.server.visible_windows() and time.monotonic() - pressed[0] > 1.0:
                self.server.xdotool("key", "a")
                pressed[0] = time.monotonic()
            return found
        return wait_for(about_box, "the About box")[0]

    def assert_input_handled(self):
        """Returns once the splash has handled the input sent to it so far: the context menu of a
        right-click sent after that input has opened (and is closed again)."""
        before = self.server.visible_windows()
        self.server.xdotool("mousemove", self.origin[0] + 200, self.origin[1] + 100)
        self.server.xdotool("click", 3)
        wait_for(lambda: self.server.visible_windows() - before, "the context menu")
        self.server.xdotool("key", "Escape")
        wait_for(lambda: not (self.server.visible_windows() - before), "the context menu to close")

    # --- cases ---------------------------------------------------------------------------------------

    def test_splash_geometry_and_title(self):
        self.start()
        x, y, width, height = self.server.geometry(self.splash)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assertEqual((x, y), ((SCREEN_W - WIDTH) // 2, (SCREEN_H - HEIGHT) // 2))
        # No caption, no border: the picture starts at the window's origin and is the artwork itself,
        # wherever neither the status line nor the bar covers it.
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        shot = self.server.screenshot()
        for px, py in [(0, 0), (399, 0), (200, 150), (0, 299), (399, 299), (2, 270), (397, 289), (200, 280)]:
            self.assertEqual(shot.pixel(x + px, y + py), art.pixel(px, py), (px, py))
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", self.server.property(self.splash, "_NET_WM_WINDOW_TYPE"))
        self.assertNotIn("SKIP_TASKBAR", self.server.property(self.splash, "_NET_WM_STATE"))
        self.assertIn("_NET_WM_ICON", subprocess.run(["xprop", "-id", str(self.splash)], env=self.server.env,
                                                     capture_output=True, text=True).stdout)

    def test_status_band_and_bar(self):
        probe = self.start()
        # Before the first report: "Static" on the band (some text pixels at the left only), empty bar.
        rows = self.window_pixels(*STATUS)
        text_columns = {x for row in rows for x, p in enumerate(row) if p != BAND}
        self.assertTrue(text_columns, "no text on the status line")
        self.assertLess(max(text_columns), 80, "\"Static\" is short")
        self.assertEqual([row[-1] for row in rows], [BAND] * STATUS[3], "band up to the line's right edge")
        self.assert_bar(0.0)

        probe.call("range 200")
        probe.call("pos 50")
        self.wait_for_pixels("a quarter of the bar", BAR, lambda rows: self.bar_fill(rows) > 0)
        self.assert_bar(0.25)
        probe.call("pos 500")  # beyond the range: the bar is full, not overdrawn
        self.wait_for_pixels("a full bar", BAR, lambda rows: self.bar_fill(rows) > 0.9)
        self.assert_bar(1.0)
        probe.call("range 0")  # an empty range shows an empty bar
        self.wait_for_pixels("an empty bar", BAR, lambda rows: self.bar_fill(rows) == 0)
        self.assert_bar(0.0)

    def bar_fill(self, rows):
        """The filled share of the bar's inside, from its middle row (blocks and the gaps between)."""
        middle = rows[len(rows) // 2][1:-1]
        filled = [x for x, p in enumerate(middle) if p == BAR_FILL]
        return (max(filled) + 1) / len(middle) if filled else 0

    def assert_bar(self, fraction):
        rows = self.window_pixels(*BAR)
        inside_w = BAR[2] - 2
        # A one-pixel border on all four sides; the trough inside it; the fill from the left.
        self.assertEqual(set(rows[0]) | set(rows[-1]), {BAR_BORDER})
        self.assertEqual({row[0] for row in rows} | {row[-1] for row in rows}, {BAR_BORDER})
        # Just outside the bar's rectangle the picture shows through, not the bar.
        outside = self.window_pixels(BAR[0] - 1, BAR[1] - 1, BAR[2] + 2, BAR[3] + 2)
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        self.assertEqual(outside[0][5], art.pixel(BAR[0] + 4, BAR[1] - 1))
        self.assertEqual(outside[-1][5], art.pixel(BAR[0] + 4, BAR[1] + BAR[3]))
        self.assertEqual(outside[5][0], art.pixel(BAR[0] - 1, BAR[1] + 4))
        self.assertEqual(outside[5][-1], art.pixel(BAR[0] + BAR[2], BAR[1] + 4))
        for row in rows[1:-1]:
            inside = row[1:-1]
            self.assertLessEqual(set(inside), {BAR_FILL, BAR_TROUGH})
        self.assertAlmostEqual(self.bar_fill(rows), fraction, delta=10.0 / inside_w)
        # After the last block only the trough.
        middle = rows[len(rows) // 2][1:-1]
        end = int(round(fraction * inside_w))
        self.assertEqual(set(middle[end + 1:]) - {BAR_TROUGH}, set())

    def test_long_status_text_is_clipped(self):
        probe = self.start()
        probe.call("text " + "正在下载 data/very/long/path/名字很长的文件.dat " * 6)
        self.wait_for_pixels("the long text", STATUS, lambda rows: any(p != BAND for row in rows for p in row[300:]))
        # The text reaches the line's right end but stops there: the picture beside it is untouched
        # and the window keeps its size.
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        right = self.window_pixels(STATUS[0] + STATUS[2], STATUS[1], 5, STATUS[3])
        for dy, row in enumerate(right):
            for dx, p in enumerate(row):
                self.assertEqual(p, art.pixel(STATUS[0] + STATUS[2] + dx, STATUS[1] + dy))
        self.assertEqual(self.server.geometry(self.splash)[2:], (WIDTH, HEIGHT))
        # One line: the row just below the line is the picture again.
        below = self.window_pixels(STATUS[0], STATUS[1] + STATUS[3], STATUS[2], 1)[0]
        self.assertEqual(below, [art.pixel(STATUS[0] + dx, STATUS[1] + STATUS[3]) for dx in range(STATUS[2])])

    def test_escape_does_not_end_the_run(self):
        probe = self.start()
        self.server.xdotool("windowfocus", "--sync", self.splash)
        self.server.xdotool("key", "Escape")
        probe.call("range 100")
        probe.call("pos 40")  # the worker still reaches the window...
        self.wait_for_pixels("the bar after Escape", BAR, lambda rows: self.bar_fill(rows) > 0.3)
        self.assertEqual(self.server.windows(TITLE), [self.splash])  # ...which is still there
        self.assertEqual(probe.call("live"), "live 1")
        self.assertIsNone(probe.process.poll())

    def test_context_menu_opens_about_box_while_run_goes_on(self):
        probe = self.start()
        probe.call("range 100")
        for step, (trigger, closer) in enumerate([("right-click", "Escape"), ("Menu", "Return"),
                                                  ("shift+F10", "Escape")]):
            about = self.open_about_box(trigger)
            x, y, width, height = self.server.geometry(about)
            # Over the splash, centred on it.
            self.assertLess(abs((x + width // 2) - (self.origin[0] + WIDTH // 2)), 3, (x, width))
            self.assertIn("WM_TRANSIENT_FOR", self.server.property(about, "WM_TRANSIENT_FOR"))
            self.assertIn(hex(self.splash), self.server.property(about, "WM_TRANSIENT_FOR"))
            # The update goes on behind the box: the worker's reports return and are shown.
            position = 20 * (step + 1)
            probe.call("text 下载中 %d" % step)
            probe.call("pos %d" % position)
            self.wait_for_pixels("the bar behind the About box", BAR,
                                 lambda rows: abs(self.bar_fill(rows) - position / 100) < 0.03)
            self.server.xdotool("windowfocus", "--sync", about)
            self.server.xdotool("key", closer)
            wait_for(lambda: not self.server.windows("关于 Tavelin"), "the About box to close on " + closer)
            self.assertEqual(self.server.windows(TITLE), [self.splash])
        probe.call("close")
        self.assertTrue(probe.exited_within(10))
        self.assertEqual(probe.process.returncode, 0)

    def test_missing_program_message(self):
        probe = self.start()
        probe.send("message " + MISSING_PROGRAM_TEXT)
        name = os.path.basename(os.environ["LORVANE_PROBE"])
        box = wait_for(lambda: self.server.windows(name), "the message box")[0]
        self.assertIn(hex(self.splash), self.server.property(box, "WM_TRANSIENT_FOR"))
        self.assertIn("_NET_WM_STATE_MODAL", self.server.property(box, "_NET_WM_STATE"))
        # The exclamation sign: the orange of the warning picture inside the box.
        bx, by, bw, bh = self.server.geometry(box)
        shot = self.server.screenshot()
        orange = [p for p in (shot.pixel(bx + dx, by + dy) for dy in range(bh) for dx in range(min(bw, 120)))
                  if p[0] > 200 and 90 < p[1] < 190 and p[2] < 80]
        self.assertGreater(len(orange), 50, "no warning sign in the message box")
        # The call returns only after the user closed the box. A call that did not wait would have
        # answered before the box could be found and photographed above: its answer would be waiting.
        self.assertIsNone(probe.answer(timeout=0))
        self.server.xdotool("windowfocus", "--sync", box)
        self.server.xdotool("key", "Return")
        self.assertEqual(probe.answer(), "ok message")
        self.assertFalse(self.server.windows(name))
        probe.call("close")
        self.assertTrue(probe.exited_within(10))

    def test_user_close_ends_process_promptly(self):
        # The worker is busy (waiting for its next line) when the user closes the window.
        probe = self.start()
        probe.call("text 正在下载")
        self.server.send_close(self.splash)
        self.assertTrue(probe.exited_within(5), "the process outlived its window")
        self.assertEqual(probe.process.returncode, 0)

    def test_worker_close_with_about_box_open(self):
        probe = self.start()
        self.open_about_box("right-click")
        probe.call("close")
        self.assertTrue(probe.exited_within(10))
        self.assertEqual(probe.process.returncode, 0)

    def test_no_display_means_no_window(self):
        env = dict(self.server.env)
        env.pop("DISPLAY")
        result = subprocess.run([os.environ["LORVANE_PROBE"]], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 2, result.stderr)

    # --- the real launcher ---------------------------------------------------------------------------

    def test_launcher_window_during_a_download(self):
        total, stalled = 4 << 20, 3 << 19  # the download stops answering at 37.5 %
        payload = os.path.join(self.server_dir(), "big.dat")
        with open(payload, "wb") as f:
            f.write(bytes(range(256)) * (total // 256))
        manifest = ("<html><body>Tavelin</body></html>[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n"
                    "0123456789abcdef0123456789abcdef big.dat http://update.invalid/files/big.dat\r\n"
                    "[FILE_LIST_END]\r\n")
        launcher = self.start_launcher({
            "/tv/main.asp": {"body_hex": manifest.encode().hex()},
            "/files/big.dat": {"body_file": payload, "stall_after": stalled, "stall_seconds": 120},
        }, with_main_program=True)
        self.wait_for_pixels("the bar at the stalled download", BAR,
                             lambda rows: abs(self.bar_fill(rows) - stalled / total) < 0.02, timeout=30)
        self.assert_bar(stalled / total)
        rows = self.window_pixels(*STATUS)
        self.assertTrue(any(p != BAND for row in rows for p in row), "no progress text")
        self.assertEqual([row[-1] for row in rows], [BAND] * STATUS[3])

        self.server.xdotool("windowfocus", "--sync", self.splash)
        self.server.xdotool("key", "Escape")
        self.assert_input_handled()
        self.assertEqual(self.server.windows(TITLE), [self.splash])
        self.assertIsNone(launcher.process.poll())
        if os.environ.get("LORVANE_GUI_SCREENSHOT"):
            x, y = self.origin
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (WIDTH, HEIGHT, x, y), "+repage",
                            os.environ["LORVANE_GUI_SCREENSHOT"]], env=self.server.env, check=True)

        # The user closes the window while the download hangs: the launcher ends at once, and the
        # main program is not started behind the user's back.
        self.server.send_close(self.splash)
        self.assertTrue(launcher.exited_within(5), "the launcher outlived its window")
        self.assertEqual(launcher.process.returncode, 0)
        # A main program started by the launcher would hold the launcher's output open until it has
        # written its record and ended: the end of that output is the end of both.
        launcher.await_output_end(30)
        self.assertFalse(os.path.exists(launcher.record))

    def answer_launcher_message(self, launcher, what):
        """The launcher's message box over its splash, closed with Return; the launcher then ends well."""
        box = wait_for(lambda: self.server.windows("lorvane"), what, timeout=30)[0]
        self.assertIn(hex(self.splash), self.server.property(box, "WM_TRANSIENT_FOR"))
        self.assertIsNone(launcher.process.poll())
        self.server.xdotool("windowfocus", "--sync", box)
        self.server.xdotool("key", "Return")
        self.assertTrue(launcher.exited_within(10), "the launcher stayed after the message")
        self.assertEqual(launcher.process.returncode, 0)

    def test_launcher_missing_program_message(self):
        launcher = self.start_launcher({})  # no manifest, no main program
        self.answer_launcher_message(launcher, "the missing-program message")

    def test_launcher_unstartable_program_message(self):
        # The main program is there without its execute bit: a message, not a silent end.
        launcher = self.start_launcher({}, with_main_program=True, main_program_mode=0o644)
        self.answer_launcher_message(launcher, "the unstartable-program message")
        self.assertFalse(os.path.exists(launcher.record))

    def test_launcher_starts_main_program_and_closes(self):
        launcher = self.start_launcher({}, with_main_program=True)
        self.assertTrue(launcher.exited_within(30), "the window did not close after the launch")
        self.assertEqual(launcher.process.returncode, 0)
        self.assertFalse(self.server.windows(TITLE))
        wait_for(lambda: os.path.exists(launcher.record), "the main program's record")
        with open(launcher.record) as f:
            self.assertEqual(f.read(), "readme.txt\n")
        with open(launcher.record + ".env") as f:
            self.assertEqual(f.read(), "unset\n", "GDK_GL reached the main program")

    def test_launcher_without_its_window_module_runs_in_the_console(self):
        # A display, but no window module that loads: the console front end does the whole run.
        readme = b"read me, version 2\n"
        manifest = ("<html>news</html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n%s data\\readme.txt "
                    "http://update.invalid/files/readme\r\n[FILE_LIST_END]\r\n" % hashlib.md5(readme).hexdigest())
        routes = {"/tv/main.asp": {"body_hex": manifest.encode().hex()}, "/files/readme": {"body_hex": readme.hex()}}
        if os.environ.get("LORVANE_UPDATE_SCHEME", "http") != "http":
            self.skipTest("the manifest is fetched over https, which the proxy cannot answer")
        for case, module in (("missing", None), ("not a library", b"\x7fELF but no more\n")):
            with self.subTest(case):
                launcher = Launcher(self.server, routes, with_main_program=True, module=module)
                self.probes.append(launcher)
                self.assertTrue(launcher.exited_within(30), "the console run did not end")
                self.assertEqual(launcher.process.returncode, 0)
                lines = launcher.process.stdout.read().decode().splitlines()
                self.assertEqual(lines[0], "启动 Tavelin....正在检查文件,请等待....")
                self.assertEqual(lines[1], "更新文件:data/readme.txt ....")
                self.assertEqual(lines[-1], "检查结束,启动程序.")
                with open(os.path.join(launcher.app, "data", "readme.txt"), "rb") as f:
                    self.assertEqual(f.read(), readme)
                wait_for(lambda: os.path.exists(launcher.record), "the main program's record")
                with open(launcher.record) as f:
                    self.assertEqual(f.read(), "readme.txt\n")
                self.assertFalse(self.server.windows(TITLE))

    def test_branded_launcher_names_the_maker(self):
        # The branded test build (tests/app/CMakeLists.txt) asks for its own path; a download that
        # stalls keeps its window up while the About box is opened.
        payload = os.path.join(self.server_dir(), "big.dat")
        with open(payload, "wb") as f:
            f.write(bytes(1 << 20))
        manifest = ("<p>Quillmate</p>[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n"
                    "0123456789abcdef0123456789abcdef big.dat http://update.invalid/files/big.dat\r\n"
                    "[FILE_LIST_END]\r\n")
        launcher = self.start_launcher({
            "/quill/stable.txt": {"body_hex": manifest.encode().hex()},
            "/files/big.dat": {"body_file": payload, "stall_after": 1 << 19, "stall_seconds": 120},
        }, build=("LORVANE_BRANDED_EXECUTABLE", "LORVANE_BRANDED_MODULE"))
        self.wait_for_pixels("the stalled download", BAR, lambda rows: self.bar_fill(rows) > 0.4, timeout=30)
        about = self.open_about_box("right-click", title="关于 Quillmate")
        self.assertIn(hex(self.splash), self.server.property(about, "WM_TRANSIENT_FOR"))
        self.assertFalse(self.server.windows("关于 Tavelin"))
        self.server.xdotool("windowfocus", "--sync", about)
        self.server.xdotool("key", "Escape")
        wait_for(lambda: not self.server.windows("关于 Quillmate"), "the About box to close")
        self.server.send_close(self.splash)
        self.assertTrue(launcher.exited_within(5), "the launcher outlived its window")

    def test_auto_language_launcher_speaks_the_users_language(self):
        # The build with LORVANE_LANGUAGE=auto (tests/app/CMakeLists.txt): the About box, opened by its
        # menu item's mnemonic, in the language of the user's locale.
        payload = os.path.join(self.server_dir(), "big.dat")
        with open(payload, "wb") as f:
            f.write(bytes(1 << 20))
        manifest = ("<p>Tavelin</p>[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n"
                    "0123456789abcdef0123456789abcdef big.dat http://update.invalid/files/big.dat\r\n"
                    "[FILE_LIST_END]\r\n")
        for lang, title in (("en_US.UTF-8", "About Tavelin"), ("zh_CN.UTF-8", "关于 Tavelin")):
            with self.subTest(lang):
                launcher = self.start_launcher({
                    "/tv/main.asp": {"body_hex": manifest.encode().hex()},
                    "/files/big.dat": {"body_file": payload, "stall_after": 1 << 19, "stall_seconds": 120},
                }, build=("LORVANE_AUTO_LANGUAGE_EXECUTABLE", "LORVANE_AUTO_LANGUAGE_MODULE"),
                    env={"LANG": lang, "LC_ALL": "", "LC_MESSAGES": ""})
                self.wait_for_pixels("the stalled download", BAR, lambda rows: self.bar_fill(rows) > 0.4, timeout=30)
                about = self.open_about_box("right-click", title=title)
                self.server.xdotool("windowfocus", "--sync", about)
                self.server.xdotool("key", "Escape")
                wait_for(lambda: not self.server.windows(title), "the About box to close")
                self.server.send_close(self.splash)
                self.assertTrue(launcher.exited_within(5), "the launcher outlived its window")

    def server_dir(self):
        if not hasattr(self, "_files"):
            self._files = tempfile.TemporaryDirectory()
            self.addCleanup(self._files.cleanup)
        return self._files.name


if __name__ == "__main__":
    if shutil.which("Xvfb") is None:
        print("SKIPPED: Xvfb is not installed (Debian package xvfb)")
        sys.exit(77)
    sys.exit(run_reporting_skips())
