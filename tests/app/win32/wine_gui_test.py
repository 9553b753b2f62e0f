#!/usr/bin/env python3
"""The Windows launcher (lorvane.exe) run under Wine on a private X server, as a user would.

    wine_gui_test.py WineGuiTest.test_<case>

Wine runs with a Chinese locale, so the ANSI code page is 936 (GBK), as on the systems the launcher is
made for. Each case starts its own Xvfb and runs the launcher from a temporary directory beside a
stand-in main program (LORVANE_MAIN_PROGRAM_STUB, which records its arguments and working directory),
its update host reached through http_proxy on the loopback server (LORVANE_HTTP_SERVER). A case holds
a Wine prefix (LORVANE_WINE_PREFIX, with CTest's slot of "wine_gui" as a suffix) for its whole run,
made on first use: cases that run at the same time have a prefix each.
Exit status 77 (skipped) when Xvfb or Wine is missing or the case skipped.
"""

import fcntl
import hashlib
import io
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtk"))
from gui_test import SCREEN_W, SCREEN_H, Picture, XServer, run_reporting_skips, wait_for  # noqa: E402

WIDTH, HEIGHT = 400, 300
TITLE = "Lorvane v1.2"
BAND = (178, 246, 250)
STATUS = (5, 264, 390, 14)  # x, y, width, height inside the window
BAR = (5, 283, 390, 12)
LOCALE = "zh_CN.UTF-8"
MANIFEST_HEAD = b"<html><body>Tavelin</body></html>[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n"
MANIFEST_TAIL = b"[FILE_LIST_END]\r\n"
# A directory whose name's second GBK character ends in the byte of a backslash (0x95 0x5C).
GBK_DIR = "数据\\昞".encode("gbk")


def wine_loader():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def md5(data):
    return hashlib.md5(data).hexdigest()


def gui_prefix():
    """This case's Wine prefix: the one CTest's slot of "wine_gui" names ("id:N,slots:1"), or the
    first when CTest hands out no slots."""
    base = os.environ["LORVANE_WINE_PREFIX"]
    slot = os.environ.get("CTEST_RESOURCE_GROUP_0_WINE_GUI")
    fields = dict(field.split(":", 1) for field in slot.split(",")) if slot else {}
    return "%s-%s" % (base, fields.get("id", "0"))


class Wine:
    """The case's prefix, made once with the Chinese locale and held until release(); its programs see
    the given display."""

    def __init__(self, display, locale=LOCALE):
        self.prefix = gui_prefix()
        self.loader = wine_loader()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", WINELOADER=self.loader,
                        WINEDLLOVERRIDES="mscoree=;mshtml=", DISPLAY=display, LANG=locale, LC_ALL=locale)
        for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"):
            self.env.pop(name, None)
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        # Held for the whole case: another case in this prefix would restart its wine server under us.
        self.lock = open(self.prefix + ".lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(self.prefix, ".initialised")):
            subprocess.run([self.loader, "wineboot", "--init"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=300)
            self.stop()
            open(os.path.join(self.prefix, ".initialised"), "w").close()
        # Wine's background processes keep the display they were started with: start afresh.
        self.stop()

    def release(self):
        self.lock.close()

    def set_dpi(self, dpi):
        """The DPI of the prefix's display (Windows' scaling: 96 is 100 %), for the programs started next."""
        for key in (r"HKCU\Control Panel\Desktop", r"HKCC\Software\Fonts"):
            subprocess.run([self.loader, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                           env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
        self.stop()

    def stop(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)


class Site:
    """The loopback server with the update request and the downloads as routes."""

    def __init__(self, directory, routes):
        self.dir = directory
        self.serve(routes)
        self.log = os.path.join(directory, "requests.log")
        self.process = subprocess.Popen(
            [sys.executable, os.environ["LORVANE_HTTP_SERVER"], "--routes", os.path.join(directory, "routes.json"),
             "--log", self.log, "--parent-pid", str(os.getpid())],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        assert line.startswith("PORT "), line
        self.proxy = "http://127.0.0.1:%d" % int(line.split()[1])

    def serve(self, routes):
        """Serves `routes` from the next request on (the server reads them for every request)."""
        with open(os.path.join(self.dir, "routes.json.new"), "w") as f:
            json.dump({"root": None, "routes": routes}, f)
        os.replace(os.path.join(self.dir, "routes.json.new"), os.path.join(self.dir, "routes.json"))

    def requests(self):
        """(target, headers) of every request so far."""
        found, current = [], None
        with open(self.log) as f:
            for line in f:
                fields = line.split()
                if fields[0] == "REQUEST":
                    current = (bytes.fromhex(fields[2]).decode("latin-1"), {})
                elif fields[0] == "HEADER" and current:
                    current[1][bytes.fromhex(fields[1]).decode().lower()] = bytes.fromhex(fields[2]).decode("latin-1")
                elif fields[0] == "END" and current:
                    found.append(current)
                    current = None
        return found

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()


class Launcher:
    """lorvane.exe in a fresh application directory, started from another directory."""

    def __init__(self, wine, proxy, args, with_main_program=True, app=("app",), executable=None):
        self.dir = tempfile.TemporaryDirectory()
        self.app = os.path.join(self.dir.name, *app)
        os.makedirs(self.app)
        shutil.copy(executable or os.environ["LORVANE_EXECUTABLE"], os.path.join(self.app, "lorvane.exe"))
        if with_main_program:
            shutil.copy(os.environ["LORVANE_MAIN_PROGRAM_STUB"], os.path.join(self.app, "kw.exe"))
        self.wine = wine
        self.proxy = proxy
        self.args = args
        self.process = None

    def path(self, *parts):
        return os.path.join(self.app, *parts)

    def start(self):
        elsewhere = os.path.join(self.dir.name, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        env = dict(self.wine.env, http_proxy=self.proxy)
        self.process = subprocess.Popen([self.wine.loader, self.path("lorvane.exe")] + self.args, env=env,
                                        cwd=elsewhere, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)

    def exited_within(self, seconds):
        try:
            self.process.wait(timeout=seconds)
            return True
        except subprocess.TimeoutExpired:
            return False

    def record(self):
        """The stand-in main program's record: working directory, argument count, arguments."""
        # The name may show a moment before the file can be read (the stub still holds it while it
        # renames it into place).
        def text():
            try:
                with open(self.path("started.txt"), encoding="utf-8") as f:
                    return f.read()
            except OSError:
                return ""
        return wait_for(text, "the main program's record", timeout=20).split("\n")[:-1]

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(timeout=30)
        if self.process:
            self.process.stderr.close()
        self.dir.cleanup()


# Cases that run Wine with code page 1252 (a C.UTF-8 locale), which has no Chinese characters at all.
CODE_PAGE_1252 = "C.UTF-8"
LOCALE_OF_CASE = {"test_chinese_directory_on_code_page_1252": CODE_PAGE_1252,
                  "test_gbk_manifest_with_code_page_936_setting_on_code_page_1252": CODE_PAGE_1252,
                  "test_auto_language_launcher_in_english": CODE_PAGE_1252}


class WineGuiTest(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.stop)
        self.wine = Wine(self.x.display, LOCALE_OF_CASE.get(self._testMethodName, LOCALE))
        self.addCleanup(self.wine.release)
        self.addCleanup(self.wine.stop)
        self.files = tempfile.TemporaryDirectory()
        self.addCleanup(self.files.cleanup)

    def site(self, routes):
        site = Site(self.files.name, routes)
        self.addCleanup(site.stop)
        return site

    def launcher(self, site, args, with_main_program=True, app=("app",), executable=None):
        launcher = Launcher(self.wine, site.proxy if site else self.refusing_proxy(), args, with_main_program, app,
                            executable)
        self.addCleanup(launcher.stop)
        return launcher

    def refusing_proxy(self):
        """A proxy URL whose loopback port refuses connections for the rest of the test: a socket bound
        to it without listening, so that nothing else can take the port meanwhile."""
        refusing = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(refusing.close)
        refusing.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d" % refusing.getsockname()[1]

    def stall(self, route, after):
        """`route` going silent after `after` body bytes until the test calls release_stall."""
        return dict(route, stall_after=after, stall_seconds=300,
                    stall_until_file=os.path.join(self.files.name, "release-stall"))

    def release_stall(self):
        open(os.path.join(self.files.name, "release-stall"), "w").close()

    def shown(self, launcher):
        """Starts the launcher and waits for its splash, painted."""
        launcher.start()
        self.splash = wait_for(lambda: self.x.windows(TITLE), "the splash window", timeout=60)[0]
        self.origin = self.x.geometry(self.splash)[:2]
        end_of_band = (self.origin[0] + STATUS[0] + STATUS[2] - 1, self.origin[1] + STATUS[1] + 1)
        wait_for(lambda: self.x.screenshot().pixel(*end_of_band) == BAND, "the splash to be painted", timeout=30)

    def window_pixels(self, x, y, width, height):
        return self.x.screenshot().region(self.origin[0] + x, self.origin[1] + y, width, height)

    def bar_extent(self, rows):
        """How far the bar's segments reach, as a share of its inside, from its middle row."""
        middle = rows[len(rows) // 2][1:-1]
        trough = middle[-1]
        filled = [x for x, p in enumerate(middle) if p != trough]
        return (max(filled) + 1) / len(middle) if filled else 0.0

    def assert_started(self, launcher, args):
        """The main program ran in the launcher's own directory with `args`."""
        cwd, count, *got = launcher.record()
        self.assertEqual(cwd.lower(), ("z:" + launcher.app.replace("/", "\\")).lower())
        self.assertEqual((int(count), got), (len(args), args))

    # --- cases ---------------------------------------------------------------------------------------

    def test_update_and_launch(self):
        fresh = b"the new readme\r\n"
        chinese = "更新后的内容\r\n".encode("gbk")
        packed = bytes(range(256)) * 64
        current = b"already up to date\n"
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("packed.bin", packed)
        manifest = (MANIFEST_HEAD +
                    b"%s readme.txt http://update.invalid/files/readme.txt\r\n" % md5(fresh).encode() +
                    b"%s %s\\\xce\xc4\xbc\xfe.txt http://update.invalid/files/chinese.txt\r\n" % (
                        md5(chinese).encode(), GBK_DIR) +
                    b"%s bin\\packed.bin http://update.invalid/files/packed.zip\r\n" % md5(packed).encode() +
                    b"%s current.txt http://update.invalid/files/current.txt\r\n" % md5(current).encode() +
                    MANIFEST_TAIL)
        site = self.site({
            "/tv/main.asp": {"body_hex": manifest.hex()},
            "/files/readme.txt": {"body_hex": fresh.hex()},
            "/files/chinese.txt": {"body_hex": chinese.hex()},
            "/files/packed.zip": {"body_hex": archive.getvalue().hex()},
            "/files/current.txt": {"body_hex": b"must not be fetched".hex()},
        })
        launcher = self.launcher(site, ["read me.txt"])
        with open(launcher.path("readme.txt"), "wb") as f:
            f.write(b"the old readme\r\n")
        with open(launcher.path("current.txt"), "wb") as f:
            f.write(current)

        self.shown(launcher)
        x, y, width, height = self.x.geometry(self.splash)
        self.assertEqual((width, height), (WIDTH, HEIGHT))
        self.assertEqual((x, y), ((SCREEN_W - WIDTH) // 2, (SCREEN_H - HEIGHT) // 2))
        self.assertTrue(launcher.exited_within(60), "the launcher did not close after the launch")
        self.assertEqual(launcher.process.returncode, 0)

        def content(*parts):
            path = launcher.path(*parts)
            if not os.path.exists(path):
                tree = [os.path.relpath(os.path.join(d, n), launcher.app) for d, dirs, names in os.walk(launcher.app)
                        for n in dirs + names]
                self.fail("%s is missing; the directory holds %s; requests %s" % (
                    os.path.join(*parts), tree, [target for target, _ in site.requests()]))
            with open(path, "rb") as f:
                return f.read()

        self.assertEqual(content("readme.txt"), fresh)
        # The GBK path arrives as the Unicode name it stands for, its 0x5C byte not taken for a separator.
        self.assertEqual(content("数据", "昞", "文件.txt"), chinese)
        self.assertEqual(content("bin", "packed.bin"), packed)
        self.assertEqual(content("current.txt"), current)
        self.assertEqual(content("data", "main.htm"), manifest)
        # No download, unpacked file or unpack directory is left behind.
        self.assertEqual(sorted(os.listdir(launcher.path("data"))), ["main.htm", "update.lock"])

        # Absolute targets, as a proxy is asked; the file that is current is not fetched.
        targets = [target.replace("update.invalid:80/", "update.invalid/") for target, _ in site.requests()]
        self.assertEqual(targets, ["http://update.invalid/tv/main.asp?flag=u&Ver=201",
                                   "http://update.invalid/files/readme.txt",
                                   "http://update.invalid/files/chinese.txt",
                                   "http://update.invalid/files/packed.zip"])
        self.assertEqual({headers.get("user-agent") for _, headers in site.requests()}, {"myie"})

        # With the argument whole although it holds a blank.
        self.assert_started(launcher, ["read me.txt"])

    def update_and_launch_in(self, app, args, entries, executable=None, check_start=True):
        """Runs the launcher in the application directory `app` (path parts) with `args` over a manifest of
        `entries` (name bytes, content, route) and a zip payload; checks that every file arrived and the main
        program started with `args`. Returns the launcher, to look at its files."""
        packed = bytes(range(256)) * 16
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("packed.bin", packed)
        entries = list(entries) + [(b"bin\\packed.bin", packed, "/files/packed.zip", archive.getvalue())]
        lines = b"".join(b"%s %s http://update.invalid%s\r\n" % (md5(content).encode(), name, route.encode())
                         for name, content, route, *_ in entries)
        routes = {"/tv/main.asp": {"body_hex": (MANIFEST_HEAD + lines + MANIFEST_TAIL).hex()}}
        for name, content, route, *served in entries:
            routes[route] = {"body_hex": (served[0] if served else content).hex()}
        site = self.site(routes)
        launcher = self.launcher(site, args, app=app, executable=executable)
        launcher.start()
        self.assertTrue(launcher.exited_within(90), "the launcher did not close after the launch")
        self.assertEqual(launcher.process.returncode, 0)
        with open(launcher.path("bin", "packed.bin"), "rb") as f:
            self.assertEqual(f.read(), packed)
        # The unpack directory goes with the run.
        self.assertFalse(os.path.exists(launcher.path("data", "unpack_tmp")))
        if check_start:
            self.assert_started(launcher, args)
        return launcher

    def test_chinese_directory_on_code_page_1252(self):
        # The launcher in 游戏目录 where the ANSI code page (1252) cannot spell that name; its manifest's
        # names are still read in that code page ("café" in 1252), and the argument holds the GBK
        # character whose second byte is a backslash's, and a quote.
        readme = b"the new readme\r\n"
        cafe = b"caf\xe9 au lait\r\n"
        launcher = self.update_and_launch_in(("游戏目录",), ['x淺" y'], [
            (b"readme.txt", readme, "/files/readme.txt"),
            (b"caf\xe9.txt", cafe, "/files/cafe.txt"),
        ])
        with open(launcher.path("readme.txt"), "rb") as f:
            self.assertEqual(f.read(), readme)
        with open(launcher.path("café.txt"), "rb") as f:
            self.assertEqual(f.read(), cafe)

    LONG_APP = ("d" * 60,) * 5 + ("app",)

    def test_directory_path_of_more_than_300_characters(self):
        self.assertGreater(len("Z:" + os.path.join(tempfile.gettempdir(), *self.LONG_APP)), 300)
        readme = b"the new readme\r\n"
        launcher = self.update_and_launch_in(self.LONG_APP, ["a b淺"], [(b"readme.txt", readme, "/files/readme.txt")],
                                             check_start=False)
        with open(launcher.path("readme.txt"), "rb") as f:
            self.assertEqual(f.read(), readme)

    # Wine expands the name of a program beyond the classic limit into a buffer too small for it and goes on
    # with whatever the buffer held: started by its absolute name, even the short form, the program got
    # going from the platform test by chance and never from the launcher.
    def test_main_program_starts_from_a_directory_path_of_more_than_300_characters(self):
        self.update_and_launch_in(self.LONG_APP, ["a b淺"], [], check_start=True)

    def test_gbk_manifest_with_code_page_936_setting_on_code_page_1252(self):
        # A launcher built with LORVANE_MANIFEST_CODE_PAGE=936 reads a GBK manifest right on a system
        # whose code page is 1252: the names arrive as the Chinese names they stand for.
        chinese = "更新后的内容\r\n".encode("gbk")
        launcher = self.update_and_launch_in(("app",), ["doc.txt"], [
            (GBK_DIR + b"\\\xce\xc4\xbc\xfe.txt", chinese, "/files/chinese.txt"),
        ], executable=os.environ["LORVANE_EXECUTABLE_GBK_MANIFEST"])
        with open(launcher.path("数据", "昞", "文件.txt"), "rb") as f:
            self.assertEqual(f.read(), chinese)

    def test_signed_launcher_still_runs(self):
        # Signed with Authenticode as docs/platforms.md tells makers to, with a throw-away certificate.
        if shutil.which("osslsigncode") is None or shutil.which("openssl") is None:
            self.skipTest("osslsigncode or openssl is not installed")
        key, cert = (os.path.join(self.files.name, name) for name in ("key.pem", "cert.pem"))
        signed = os.path.join(self.files.name, "lorvane-signed.exe")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=Lorvane test signer", "-keyout", key, "-out", cert], check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "Lorvane",
                        "-in", os.environ["LORVANE_EXECUTABLE"], "-out", signed], check=True, capture_output=True)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed], capture_output=True,
                                  text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertIn("Signature verification: ok", verified.stdout)
        readme = b"the new readme\r\n"
        launcher = self.update_and_launch_in(("app",), ["doc.txt"], [(b"readme.txt", readme, "/files/readme.txt")],
                                             executable=signed)
        with open(launcher.path("readme.txt"), "rb") as f:
            self.assertEqual(f.read(), readme)

    def test_manifest_that_lists_the_running_launcher_replaces_it(self):
        # The launcher updates itself: its own executable, in use while it runs, is moved aside and the
        # new one moved in (the GBK build stands for the new version: another file). The next start runs
        # the new one, which removes what was moved aside whether its manifest still lists the launcher or
        # no longer does.
        with open(os.environ["LORVANE_EXECUTABLE"], "rb") as f:
            old = f.read()
        with open(os.environ["LORVANE_EXECUTABLE_GBK_MANIFEST"], "rb") as f:
            new = f.read()
        self.assertNotEqual(md5(old), md5(new))
        listed = (MANIFEST_HEAD + b"%s lorvane.exe http://update.invalid/files/lorvane.exe\r\n" % md5(new).encode()
                  + MANIFEST_TAIL)
        routes = {"/tv/main.asp": {"body_hex": listed.hex()}, "/files/lorvane.exe": {"body_hex": new.hex()}}
        for listed_again in (True, False):
            with self.subTest(listed_again=listed_again):
                site = Site(tempfile.mkdtemp(dir=self.files.name), routes)
                self.addCleanup(site.stop)
                launcher = self.launcher(site, ["first"])
                launcher.start()
                self.assertTrue(launcher.exited_within(90), "the launcher did not close after the launch")
                self.assert_started(launcher, ["first"])
                with open(launcher.path("lorvane.exe"), "rb") as f:
                    self.assertEqual(md5(f.read()), md5(new), "the running launcher was not replaced")
                # The old launcher, still running at the end of its run, could not be removed by it.
                self.assertTrue(os.path.exists(launcher.path("lorvane.exe.lorvane-old")))
                os.remove(launcher.path("started.txt"))
                launcher.process.stderr.close()

                if not listed_again:
                    site.serve({"/tv/main.asp": {"body_hex": (MANIFEST_HEAD + MANIFEST_TAIL).hex()}})
                launcher.args = ["second"]
                launcher.start()
                self.assertTrue(launcher.exited_within(90), "the new launcher did not close after the launch")
                self.assert_started(launcher, ["second"])
                downloads = [t for t, _ in site.requests() if t.endswith("/files/lorvane.exe")]
                self.assertEqual(len(downloads), 1, "the new launcher did not find itself current")
                self.assertEqual(sorted(os.listdir(launcher.app)), ["data", "kw.exe", "lorvane.exe", "started.txt"])
                self.assertEqual(sorted(os.listdir(launcher.path("data"))), ["main.htm", "update.lock"])

    def test_splash_at_every_dpi(self):
        # The splash laid out for the system's DPI: 100 %, 125 %, 150 % and 200 % scaling.
        payload = b"z" * 100000
        manifest = (MANIFEST_HEAD + b"%s big.dat http://update.invalid/files/big.dat\r\n" % md5(payload).encode() +
                    MANIFEST_TAIL)
        site = self.site({
            "/tv/main.asp": {"body_hex": manifest.hex()},
            "/files/big.dat": {"body_hex": payload.hex(), "stall_after": 40000, "stall_seconds": 20},
        })
        self.addCleanup(self.wine.set_dpi, 96)
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        ink_at_96 = None
        for dpi in (96, 120, 144, 192):
            with self.subTest(dpi=dpi):
                scaled = lambda pixels: (pixels * dpi + 48) // 96  # noqa: E731  (MulDiv rounds half up)
                self.wine.set_dpi(dpi)
                launcher = self.launcher(site, [])
                launcher.start()
                splash = wait_for(lambda: self.x.windows(TITLE), "the splash window", timeout=60)[0]
                x, y, width, height = self.x.geometry(splash)
                self.assertEqual((width, height), (scaled(WIDTH), scaled(HEIGHT)))
                # Placed as the dialog places it: from the window's bottom and right, each measure scaled.
                sx, sy, sw, sh = scaled(5), scaled(HEIGHT) - scaled(36), scaled(WIDTH) - scaled(10), scaled(14)
                end_of_band = (x + sx + sw - 1, y + sy + 1)
                wait_for(lambda: self.x.screenshot().pixel(*end_of_band) == BAND, "the splash painted", timeout=30)
                # The status text is drawn, and whole: as tall, for the DPI, as at 96 DPI. Text at the DPI's
                # font size in a band of 96 DPI's height would lose its lower part.
                band = wait_for(lambda: (lambda r: r if any(p != BAND for row in r for p in row) else None)(
                    self.x.screenshot().region(x + sx, y + sy, sw, sh)), "the status text", timeout=30)
                ink = [i for i, row in enumerate(band) if any(p != BAND for p in row)]
                ink_height = ink[-1] - ink[0] + 1
                if dpi == 96:
                    ink_at_96 = ink_height
                elif ink_at_96:
                    self.assertGreaterEqual(ink_height, ink_at_96 * dpi / 96 * 0.8, "the status text is clipped")
                # The picture fills its scaled place (smoothly scaled: colours close to the original's).
                got = self.x.screenshot().pixel(x + scaled(200), y + scaled(100))
                self.assertLess(max(abs(a - b) for a, b in zip(got, art.pixel(200, 100))), 40, (got, dpi))
                directory = os.environ.get("LORVANE_WINE_DPI_SCREENSHOTS")
                if directory:
                    os.makedirs(directory, exist_ok=True)
                    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                                    "+repage", os.path.join(directory, "splash-%ddpi.png" % dpi)],
                                   env=self.x.env, check=True)
                launcher.process.kill()
                launcher.process.wait(timeout=30)
                self.wine.stop()
                wait_for(lambda: not self.x.windows(TITLE), "the splash to go", timeout=60)

    def test_splash_during_download_escape_and_screenshot(self):
        total, stalled = 100000, 40000
        payload = bytes(range(251)) * (total // 251) + b"x" * (total % 251)
        manifest = (MANIFEST_HEAD + b"%s big.dat http://update.invalid/files/big.dat\r\n" % md5(payload).encode() +
                    MANIFEST_TAIL)
        site = self.site({
            "/tv/main.asp": {"body_hex": manifest.hex()},
            # Goes silent after 40000 bytes until the test ends the connection: the download fails.
            "/files/big.dat": self.stall({"body_hex": payload.hex()}, stalled),
        })
        launcher = self.launcher(site, [])
        self.shown(launcher)

        # Reads take what has arrived, up to 15360 bytes: the bar waits at all 40000 bytes sent before the
        # silence.
        received = stalled
        rows = wait_for(lambda: (lambda r: r if abs(self.bar_extent(r) - received / total) < 0.03 else None)(
            self.window_pixels(*BAR)), "the bar at the stalled download", timeout=30)
        self.assertAlmostEqual(self.bar_extent(rows), received / total, delta=0.03)
        band = self.window_pixels(*STATUS)
        self.assertTrue(any(p != BAND for row in band for p in row), "no progress text")
        self.assertEqual([row[-1] for row in band], [BAND] * STATUS[3], "band up to the line's right edge")
        art = Picture.from_bmp(os.environ["LORVANE_SPLASH_BMP"])
        self.assertEqual(self.window_pixels(200, 100, 1, 1)[0][0], art.pixel(200, 100))

        self.x.xdotool("windowfocus", "--sync", self.splash)
        self.x.xdotool("key", "Escape")
        # The splash handles its input in order: once the About box asked for after the key has come
        # and gone, the key has been handled, and the splash and the run must still be there.
        self.open_about_box("16")
        self.x.xdotool("key", "Escape")
        wait_for(lambda: not self.x.windows("关于 Tavelin"), "the About box to close on Escape", timeout=30)
        self.assertIsNone(launcher.process.poll(), "Escape ended the run")
        self.assertEqual(self.x.windows(TITLE), [self.splash])
        if os.environ.get("LORVANE_WINE_SCREENSHOT"):
            x, y = self.origin
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (WIDTH, HEIGHT, x, y), "+repage",
                            os.environ["LORVANE_WINE_SCREENSHOT"]], env=self.x.env, check=True)

        # The cut download is refused by its digest; the run goes on to the launch.
        self.release_stall()
        self.assertTrue(launcher.exited_within(60), "the launcher did not close after the launch")
        self.assertFalse(os.path.exists(launcher.path("big.dat")))
        self.assert_started(launcher, [])

    def open_about_box(self, command, title="关于 Tavelin"):
        """Opens the About box with system command `command` and returns it, focused."""
        self.poke("syscommand", TITLE, command)
        about = wait_for(lambda: self.x.windows(title), "the About box on %s" % command, timeout=30)[0]
        self.x.xdotool("windowfocus", "--sync", about)
        return about

    def poke(self, *args):
        result = subprocess.run([self.wine.loader, os.environ["LORVANE_WINDOW_POKE"]] + list(args), env=self.wine.env,
                                capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, args)
        return result.stdout.decode("utf-8").replace("\r\n", "\n").strip()

    def test_about_box_from_the_window_menu(self):
        manifest = (MANIFEST_HEAD + b"%s big.dat http://update.invalid/files/big.dat\r\n" % md5(b"x").encode() +
                    MANIFEST_TAIL)
        site = self.site({
            "/tv/main.asp": {"body_hex": manifest.hex()},
            "/files/big.dat": self.stall({"body_hex": (b"y" * 50000).hex()}, 20000),
        })
        launcher = self.launcher(site, ["doc.txt"])
        self.shown(launcher)
        # The item's text is in the program; Wine gives a window without WS_SYSMENU no window menu to
        # put it in, so it is read from the resources here.
        self.assertEqual(self.poke("resources", os.environ["LORVANE_EXECUTABLE"]).split("\n"),
                         ["关于 Zelt(&A)...", "400x300x24", "dialog 100", "dialog 102", "icon 128"])

        # Any system command from 16 to 31 is the About item; Escape closes the box (the splash's
        # Escape filter is not the box's).
        for command in ("17", "16"):
            about = self.open_about_box(command)
            if command == "17":
                self.x.xdotool("key", "Escape")
                wait_for(lambda: not self.x.windows("关于 Tavelin"), "the About box to close on Escape", timeout=30)

        # Centred over the splash. Without a window manager Wine shows the box's client area alone, the
        # caption above it unseen: the centre seen lies half a caption lower.
        x, y, width, height = self.x.geometry(about)
        self.assertLess(abs((x + width // 2) - (self.origin[0] + WIDTH // 2)), 3, (x, width))
        self.assertTrue(0 <= (y + height // 2) - (self.origin[1] + HEIGHT // 2) <= 15, (y, height))
        # Its button (178, 7, 50, 14 of 235x70 dialog units) ends it while the update goes on behind it.
        self.x.xdotool("mousemove", x + width * 203 // 235, y + height * 14 // 70)
        self.x.xdotool("click", 1)
        wait_for(lambda: not self.x.windows("关于 Tavelin"), "the About box to close on its button", timeout=30)
        self.assertFalse(os.path.exists(launcher.path("started.txt")), "the run ended before the button was tried")

        # The end of the run ends the box: opened once more, it goes by itself once the cut download has
        # failed and the main program has started, and the launcher with it.
        self.open_about_box("16")
        self.release_stall()
        self.assert_started(launcher, ["doc.txt"])
        wait_for(lambda: not self.x.windows("关于 Tavelin"), "the end of the run to close the About box", timeout=30)
        self.assertTrue(launcher.exited_within(30), "the launcher stayed after the end of its run")

    def test_missing_program_message(self):
        launcher = self.launcher(None, ["x"], with_main_program=False)  # no server, no main program
        self.shown(launcher)
        box = wait_for(lambda: self.x.windows("lorvane"), "the missing-program message", timeout=60)[0]
        bx, by, bw, bh = self.x.geometry(box)
        shot = self.x.screenshot()
        # The exclamation sign: the orange of the warning picture at the box's left.
        orange = [p for p in (shot.pixel(bx + dx, by + dy) for dy in range(bh) for dx in range(min(bw, 80)))
                  if p[0] > 200 and 90 < p[1] < 190 and p[2] < 80]
        self.assertGreater(len(orange), 50, "no warning sign in the message box")
        self.assertIsNone(launcher.process.poll())
        self.x.xdotool("windowfocus", "--sync", box)
        self.x.xdotool("key", "Return")
        self.assertTrue(launcher.exited_within(30), "the launcher stayed after the message")
        self.assertEqual(launcher.process.returncode, 0)

    def test_branded_launcher_names_the_maker(self):
        # The build in tests/app/win32/CMakeLists.txt: the maker's name, About texts, request path and
        # version resource. The manifest's answer waits until the texts have been read, so that the start
        # text is still the status line.
        branded = os.environ["LORVANE_EXECUTABLE_BRANDED"]
        site = self.site({"/quill/stable.txt": self.stall({"body_hex": (MANIFEST_HEAD + MANIFEST_TAIL).hex()}, 0)})
        launcher = self.launcher(site, ["doc.txt"], executable=branded)
        self.shown(launcher)
        # The caption, then the controls: the picture, the status line and the bar.
        self.assertEqual(self.poke("texts", TITLE).split("\n")[2], "启动 Quillmate....正在检查文件,请等待....")

        about = self.open_about_box("16", title="关于 Quillmate")
        # The caption, then the controls: the icon (whose text is its resource number), the two lines and
        # the button.
        title, _, *texts = self.poke("texts", "关于 Quillmate").split("\n")
        self.assertEqual((title, texts), ("关于 Quillmate", ["Quillmate 3.2", "Copyright (C) 2027 Quill Works", "确定"]))
        self.x.xdotool("key", "Escape")
        wait_for(lambda: not self.x.windows("关于 Quillmate"), "the About box to close on Escape", timeout=30)
        self.assertFalse(self.x.windows("关于 Tavelin"))
        self.assertEqual(self.poke("resources", branded).split("\n")[0], "关于 Quillmate(&A)...")
        self.assertEqual(self.poke("version", branded).split("\n"),
                         ["Quillmate", "Quill Works", "Quillmate updater", "3.2.0"])

        self.release_stall()
        self.assert_started(launcher, ["doc.txt"])
        targets = [target.replace("update.invalid:80/", "update.invalid/") for target, _ in site.requests()]
        self.assertEqual(targets, ["http://update.invalid/quill/stable.txt?channel=stable"])
        self.assertTrue(launcher.exited_within(30), "the launcher stayed after the launch")

    def speaks(self, start, about_title, about_ok):
        """The launcher built with LORVANE_LANGUAGE=auto (tests/app/win32/CMakeLists.txt) in this case's
        locale: its start text and its About box in the user's language. (Its menu item cannot be
        read from another process.)"""
        site = self.site({"/tv/main.asp": self.stall({"body_hex": (MANIFEST_HEAD + MANIFEST_TAIL).hex()}, 0)})
        launcher = self.launcher(site, ["doc.txt"], executable=os.environ["LORVANE_EXECUTABLE_AUTO_LANGUAGE"])
        self.shown(launcher)
        self.assertEqual(self.poke("texts", TITLE).split("\n")[2], start)
        self.open_about_box("16", title=about_title)
        title, _, *texts = self.poke("texts", about_title).split("\n")
        self.assertEqual((title, texts[-1]), (about_title, about_ok))
        self.x.xdotool("key", "Escape")
        wait_for(lambda: not self.x.windows(about_title), "the About box to close on Escape", timeout=30)
        self.release_stall()
        self.assert_started(launcher, ["doc.txt"])

    def test_auto_language_launcher_in_english(self):
        self.speaks("Starting Tavelin.... Checking files, please wait....", "About Tavelin", "OK")

    def test_auto_language_launcher_in_chinese(self):
        self.speaks("启动 Tavelin....正在检查文件,请等待....", "关于 Tavelin", "确定")

    def test_unstartable_program_message(self):
        # kw.exe is there but is no program: the system refuses it, and the launcher says so with its
        # own text rather than ending as if it had started it. The shell shows its own error box first
        # (a start without SEE_MASK_FLAG_NO_UI keeps the shell's prompts), closed here by a posted
        # SC_CLOSE: a key pressed there could reach the launcher's box that follows it.
        launcher = self.launcher(None, ["x"], with_main_program=False)
        with open(launcher.path("kw.exe"), "wb") as f:
            f.write(b"this is not a program\r\n" * 64)
        self.shown(launcher)
        wait_for(lambda: self.x.windows("错误"), "the shell's error box", timeout=60)
        self.poke("syscommand", "错误", str(0xF060))  # SC_CLOSE
        wait_for(lambda: self.x.windows("lorvane"), "the unstartable-program message", timeout=60)
        texts = wait_for(lambda: [t.strip() for t in self.poke("texts", "lorvane").split("\n") if t.strip()],
                         "the message's text", timeout=30)
        self.assertIn("执行文件无法启动,请从官网下载最新版本软件,谢谢", texts)
        self.assertIsNone(launcher.process.poll())
        self.poke("syscommand", "lorvane", str(0xF060))  # SC_CLOSE
        self.assertTrue(launcher.exited_within(30), "the launcher stayed after the message")
        self.assertEqual(launcher.process.returncode, 0)

    def test_branded_missing_program_message(self):
        launcher = self.launcher(None, ["x"], with_main_program=False,
                                 executable=os.environ["LORVANE_EXECUTABLE_BRANDED"])
        self.shown(launcher)
        wait_for(lambda: self.x.windows("lorvane"), "the missing-program message", timeout=60)
        self.assertIn("Quillmate cannot find its program, reinstall it from https://quill.example",
                      self.poke("texts", "lorvane").split("\n"))
        self.poke("syscommand", "lorvane", str(0xF060))  # SC_CLOSE
        self.assertTrue(launcher.exited_within(30), "the launcher stayed after the message")


if __name__ == "__main__":
    if shutil.which("Xvfb") is None or wine_loader() is None or shutil.which("xdotool") is None:
        print("SKIPPED: Xvfb, xdotool or Wine is not installed")
        sys.exit(77)
    # Without the C library's locale Wine can name no file outside ASCII: fail loudly, not oddly.
    available = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    if "zh_cn.utf8" not in available:
        print("the locale %s is missing: localedef -i zh_CN -c -f UTF-8 zh_CN.UTF-8" % LOCALE)
        sys.exit(1)
    sys.exit(run_reporting_skips())
