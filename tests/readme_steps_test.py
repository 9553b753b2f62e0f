"""README.md's steps for a maker, run as written: the block between the "maker steps" markers goes to
bash in a fresh directory (a fresh configure, the tool built first, keygen, the keyed build,
cmake --install into a prefix under the directory, a signed release published and verified). Only the
server changes: updates.example.com becomes a loopback server over http that serves the published
site/, and "-S ." names this source tree, since the steps run outside it. Each replacement must find
its text, so a README that drifts from this test fails it. Then the installed launcher updates an
application directory from that site and starts its main program.

The steps run in LORVANE_README_WORK, emptied first: always the same path, so that the compiler
cache (ccache, when installed: CMAKE_CXX_COMPILER_LAUNCHER in the environment, as CMake reads it at a
first configure) sees the same command lines and keeps a repeated run cheap."""
import http.server
import os
import shlex
import shutil
import stat
import subprocess
import sys
import threading
import time
import unittest

SOURCE_DIR = os.environ["LORVANE_SOURCE_DIR"]
WORK_DIR = os.environ["LORVANE_README_WORK"]
BEGIN = "<!-- maker steps:"
END = "<!-- end of the maker steps -->"


def maker_steps():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        text = f.read()
    begin = text.index("\n", text.index(BEGIN)) + 1
    lines = []
    for line in text[begin:text.index(END, begin)].splitlines():
        if line.strip():
            assert line.startswith("    "), "not part of the indented block: " + line
        lines.append(line[4:])
    return "\n".join(lines) + "\n"


def replaced(script, old, new, count):
    assert script.count(old) == count, "README's steps have %d of %r, not %d" % (script.count(old), old, count)
    return script.replace(old, new)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ReadmeStepsTest(unittest.TestCase):
    def setUp(self):
        self.work = WORK_DIR
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)
        os.makedirs(os.path.join(self.work, "site"))
        handler = lambda *a, **k: QuietHandler(*a, directory=os.path.join(self.work, "site"), **k)  # noqa: E731
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        self.host = "127.0.0.1:%d" % self.server.server_address[1]

        # The release: the main program, executable, and a file beside it.
        release = os.path.join(self.work, "release")
        os.makedirs(os.path.join(release, "data"))
        program = os.path.join(release, "myapp")
        with open(program, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" > '%s'\n" % os.path.join(self.work, "started.txt"))
        os.chmod(program, 0o755)
        with open(os.path.join(release, "data", "readme.txt"), "w") as f:
            f.write("read me, release 1\n")

        self.env = {k: v for k, v in os.environ.items() if "proxy" not in k.lower()}
        # HOME is the prefix's home here; ccache and the like keep finding their settings and cache
        # where the real home has them.
        home = os.path.expanduser("~")
        self.env.setdefault("XDG_CONFIG_HOME", os.path.join(home, ".config"))
        self.env.setdefault("XDG_CACHE_HOME", os.path.join(home, ".cache"))
        self.env["HOME"] = self.work
        if shutil.which("ccache"):
            for variable in ("CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"):
                self.env.setdefault(variable, "ccache")
        for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(variable, None)

    def test_the_makers_steps_build_install_publish_and_verify(self):
        script = maker_steps()
        script = replaced(script, "cmake -S . ", "cmake -S %s " % shlex.quote(SOURCE_DIR), 2)
        script = replaced(script, "-DLORVANE_UPDATE_HOST=updates.example.com -DLORVANE_UPDATE_SCHEME=https",
                          "-DLORVANE_UPDATE_HOST=%s -DLORVANE_UPDATE_SCHEME=http" % self.host, 1)
        script = replaced(script, "https://updates.example.com", "http://" + self.host, 2)

        started = time.monotonic()
        result = subprocess.run(["bash", "-euo", "pipefail", "-c", script], cwd=self.work, env=self.env,
                                capture_output=True, text=True, timeout=1700)
        print("the steps took %.0f s" % (time.monotonic() - started))
        self.assertEqual(result.returncode, 0, result.stdout[-4000:] + result.stderr[-4000:])
        self.assertIn("2 of 2 entries verified, 0 problems", result.stdout)
        self.assertIn("valid", result.stdout)

        bin_dir = os.path.join(self.work, "lorvane", "bin")
        installed = sorted(os.listdir(bin_dir))
        self.assertIn("lorvane", installed)
        self.assertIn("lorvane-publish", installed)
        if os.path.exists(os.path.join(self.work, "build", "release", "src", "app", "lorvane-gtk.so")):
            self.assertIn("lorvane-gtk.so", installed)

        # The installed launcher, shipped into an application directory, takes the signed release and
        # starts the program with the user's argument.
        app = os.path.join(self.work, "app")
        os.makedirs(app)
        shutil.copy(os.path.join(bin_dir, "lorvane"), app)
        run = subprocess.run([os.path.join(app, "lorvane"), "doc.txt"], cwd=self.work, env=self.env,
                             capture_output=True, text=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stderr, "")
        with open(os.path.join(app, "data", "readme.txt")) as f:
            self.assertEqual(f.read(), "read me, release 1\n")
        self.assertTrue(os.stat(os.path.join(app, "myapp")).st_mode & stat.S_IXUSR)
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(self.work, "started.txt")) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(os.path.join(self.work, "started.txt")) as f:
            self.assertEqual(f.read(), "doc.txt\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
