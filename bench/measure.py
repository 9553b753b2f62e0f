#!/usr/bin/env python3
"""The measurements of bench/run.sh: builds the data, starts the file server, runs every comparison
with alternating runs and prints the medians and ratios against their targets.

Run by bench/run.sh under a virtual display; not meant to be started by hand without one.
"""
import argparse
import math
import os
import platform
import random
import shutil
import socket
import statistics
import subprocess
import sys
import time
import zipfile
import zlib

MIB = 1024 * 1024
CLOSE_WAIT = 1.666  # the run sequence's fixed wait before it closes the window
WINDOW_MODULE = "lorvane-gtk.so"  # loaded from the launcher's directory when there is a display
SPLASH_PROBE = "200,100,153653"  # a point of the splash picture and its colour (RRGGBB)
DEVNULL = subprocess.DEVNULL


def log(text):
    print(text, flush=True)


def load_average():
    return "%.2f %.2f %.2f" % os.getloadavg()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Timing(float):
    """Wall-clock seconds, with the processor time (user and system) of the process when known."""

    def __new__(cls, wall, cpu=None):
        timing = super().__new__(cls, wall)
        timing.cpu = cpu
        return timing


def run_timed(command, env=None, cwd=None, stdout=DEVNULL, less=0.0, statuses=(0,)):
    """Runs `command` to its end; its wall-clock time less `less` seconds, and its processor time.
    An exit status not in `statuses` is an error."""
    start = time.perf_counter()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode not in statuses:
        raise RuntimeError("%s ended with %d" % (command[0], process.returncode))
    return Timing(wall - less, usage.ru_utime + usage.ru_stime)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k.lower() not in ("http_proxy", "https_proxy", "all_proxy", "no_proxy")}
    env.update(extra)
    return env


def alternate(variants, runs):
    """Runs every variant once to warm up, then `runs` rounds of all of them, rotating the order from
    round to round. Returns name -> list of samples (seconds)."""
    names = list(variants)
    for name in names:
        variants[name]()
    samples = {name: [] for name in names}
    for round_ in range(runs):
        shift = round_ % len(names)
        for name in names[shift:] + names[:shift]:
            samples[name].append(variants[name]())
    return samples


def spread(values):
    return "%.3f (%.3f..%.3f)" % (statistics.median(values), min(values), max(values))


class Report:
    def __init__(self):
        self.rows = []

    def ratio(self, number, what, ours, reference, target, better_below):
        mine = statistics.median(ours)
        theirs = statistics.median(reference)
        value = mine / theirs
        met = value <= target if better_below else value < target
        cpu = "-"
        if all(getattr(sample, "cpu", None) is not None for sample in list(ours) + list(reference)):
            cpu = "%.3f" % (statistics.median(s.cpu for s in ours) / statistics.median(s.cpu for s in reference))
        self.rows.append((number, what, spread(ours), spread(reference), "%.3f" % value,
                          ("<= %.2f" if better_below else "< %.2f") % target, "yes" if met else "NO", cpu))
        log("  -> %s: ratio %.3f (target %s%.2f) %s; processor-time ratio %s" %
            (what, value, "<=" if better_below else "<", target, "met" if met else "MISSED", cpu))

    def value(self, number, what, ours, reference, shown, target, met):
        self.rows.append((number, what, ours, reference, shown, target, "yes" if met else "NO", "-"))

    def table(self):
        head = ("#", "measurement", "ours: median (min..max)", "reference: median (min..max)", "ratio / value",
                "target", "met", "processor-time ratio")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        for row in self.rows:
            lines.append("| " + " | ".join(str(cell) for cell in row) + " |")
        return "\n".join(lines)


# ---- data ----------------------------------------------------------------------------------------


def write_random(path, size, seed):
    rng = random.Random(seed)
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = min(left, 4 * MIB)
            out.write(rng.randbytes(piece))
            left -= piece


def write_text(path, size, seed):
    """Text of words drawn from a vocabulary with a skewed frequency, in lines of varying length: it
    deflates to about a third, like ordinary prose or logs, rather than to nothing."""
    rng = random.Random(seed)
    letters = "etaoinshrdlucmfwypvbgkjqxz"
    vocabulary = ["".join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(1, 10)))
                  for _ in range(20000)]
    weights = [1.0 / (rank + 1) for rank in range(len(vocabulary))]
    with open(path, "w") as out:
        written = 0
        while written < size:
            words = rng.choices(vocabulary, weights=weights, k=200000)
            lines = []
            at = 0
            while at < len(words):
                length = rng.randint(4, 18)
                lines.append(" ".join(words[at:at + length]) + ".\n")
                at += length
            block = "".join(lines)
            out.write(block)
            written += len(block)


def md5_of(path):
    import hashlib
    digest = hashlib.md5()
    with open(path, "rb") as source:
        for piece in iter(lambda: source.read(MIB), b""):
            digest.update(piece)
    return digest.hexdigest()


def manifest_text(entries):
    lines = ["<html><body>Lorvane bench</body></html>", "[HTML_END]", "[FILE_LIST_BEGIN]"]
    lines += ["%s %s %s" % entry for entry in entries]
    lines.append("[FILE_LIST_END]")
    return "\r\n".join(lines) + "\r\n"


def make_app_dir(path, launcher):
    os.makedirs(os.path.join(path, "data"), exist_ok=True)
    shutil.copy2(launcher, os.path.join(path, "lorvane"))
    # The window's module goes beside the launcher, as installed.
    module = os.path.join(os.path.dirname(launcher), WINDOW_MODULE)
    if os.path.exists(module):
        shutil.copy2(module, os.path.join(path, WINDOW_MODULE))
    main_program = os.path.join(path, "kw.exe")
    with open(main_program, "w") as out:
        out.write("#!/bin/sh\nexit 0\n")
    os.chmod(main_program, 0o755)


def build_data(work, build, files):
    log("== data in %s" % work)
    data = {}
    data["big"] = os.path.join(work, "big.bin")
    write_random(data["big"], 256 * MIB, 1)

    text = os.path.join(work, "corpus.txt")
    write_text(text, 128 * MIB, 2)
    for tool in ("ours", "python", "unzip"):
        os.makedirs(os.path.join(work, "unpack", tool), exist_ok=True)
    data["zip"] = os.path.join(work, "unpack", "ours", "corpus.zip")
    with zipfile.ZipFile(data["zip"], "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.write(text, "corpus.txt")
    data["text_size"] = os.path.getsize(text)
    data["zip_size"] = os.path.getsize(data["zip"])
    os.remove(text)

    # Site roots, one per server port: the downloads and the 2,000-file manifest; a manifest that
    # lists no file; manifests that list one 256 MiB and one 16 MiB download.
    sites = {name: os.path.join(work, "site", name) for name in ("files", "empty", "dl256", "dl16")}
    for root in sites.values():
        os.makedirs(os.path.join(root, "tv"), exist_ok=True)
        os.makedirs(os.path.join(root, "files"), exist_ok=True)
    os.link(data["big"], os.path.join(sites["files"], "files", "payload256.bin"))
    os.link(data["big"], os.path.join(sites["dl256"], "files", "payload.bin"))
    small = os.path.join(sites["dl16"], "files", "payload.bin")
    with open(data["big"], "rb") as source, open(small, "wb") as out:
        out.write(source.read(16 * MIB))
    data["sites"] = sites

    launcher = os.path.join(build, "src", "app", "lorvane")
    apps = {name: os.path.join(work, "app", name) for name in list(sites) + ["startup"]}
    for app in apps.values():
        make_app_dir(app, launcher)
    data["apps"] = apps

    # 2,000 current files: sizes spread evenly on a log scale from 1 KiB to 256 KiB, as an
    # installation mixes many small files with fewer large ones.
    rng = random.Random(3)
    entries = []
    total = 0
    for index in range(files):
        relative = "pkg/d%02d/file%04d.dat" % (index % 40, index)
        path = os.path.join(apps["files"], relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        size = int(math.exp(rng.uniform(math.log(1024), math.log(256 * 1024))))
        with open(path, "wb") as out:
            out.write(rng.randbytes(size))
        total += size
        entries.append((md5_of(path), relative, "http://update.invalid/files/" + relative))
    data["files_total"] = total
    with open(os.path.join(sites["files"], "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text(entries))
    with open(os.path.join(apps["files"], "checksums.md5"), "w") as out:
        out.writelines("%s  %s\n" % (digest, relative) for digest, relative, _ in entries)
    with open(os.path.join(sites["empty"], "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text([]))
    big_digest = md5_of(data["big"])
    small_digest = md5_of(small)
    for name, digest in (("dl256", big_digest), ("dl16", small_digest)):
        with open(os.path.join(sites[name], "tv", "main.asp"), "w", newline="") as out:
            out.write(manifest_text([(digest, "payload.bin", "http://update.invalid/files/payload.bin")]))
    log("   %d files, %.1f MiB; zip %.1f MiB holding %.1f MiB of text" %
        (files, total / MIB, data["zip_size"] / MIB, data["text_size"] / MIB))
    return data


# ---- server --------------------------------------------------------------------------------------


class Nginx:
    """One nginx process serving every site root on a port of its own, from files, with sendfile; with
    `tls` (certificate and key files), over https with HTTP/2, one connection taking any number of
    requests."""

    def __init__(self, work, sites, tls=None):
        self.dir = os.path.join(work, "nginx-tls" if tls else "nginx")
        os.makedirs(self.dir, exist_ok=True)
        self.ports = {name: free_port() for name in sites}
        listen = " ssl http2; ssl_certificate %s; ssl_certificate_key %s; keepalive_requests 100000" % tls if tls else ""
        servers = "".join("    server { listen 127.0.0.1:%d%s; root %s; }\n" % (self.ports[name], listen, root)
                          for name, root in sites.items())
        user = "user root root;\n" if os.geteuid() == 0 else ""
        temp = "".join("    %s_temp_path %s/%s;\n" % (kind, self.dir, kind)
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        conf = (user + "worker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                "events { worker_connections 64; }\n"
                "http {\n    access_log off;\n    sendfile on;\n    tcp_nopush on;\n"
                "    default_type application/octet-stream;\n%s%s}\n") % (self.dir, self.dir, temp, servers)
        self.conf = os.path.join(self.dir, "nginx.conf")
        with open(self.conf, "w") as out:
            out.write(conf)
        self.process = subprocess.Popen(["nginx", "-p", self.dir, "-c", self.conf, "-g", "daemon off;"])
        for name, port in self.ports.items():
            self.wait_for(port)

    @staticmethod
    def wait_for(port):
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not come up on port %d" % port)

    def url(self, site, path):
        return "http://127.0.0.1:%d/%s" % (self.ports[site], path)

    def proxy(self, site):
        return "http://127.0.0.1:%d" % self.ports[site]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


# ---- the comparisons -----------------------------------------------------------------------------


def bench_digest(report, tools, data, runs):
    log("== 1. digest of a 256 MiB file (load %s)" % load_average())
    samples = alternate({
        "ours": lambda: run_timed([tools["publish"], "digest", data["big"]]),
        "md5sum": lambda: run_timed(["md5sum", data["big"]]),
    }, runs)
    report.ratio(1, "digest 256 MiB: lorvane-publish digest / md5sum", samples["ours"], samples["md5sum"], 1.05, True)


def bench_unzip(report, tools, data, work, runs):
    log("== 2. unpacking %.0f MiB of deflated text (load %s)" % (data["text_size"] / MIB, load_average()))
    outputs = {tool: os.path.join(work, "unpack", tool, "corpus.txt") for tool in ("ours", "python", "unzip")}
    python_extract = ("import shutil, sys, zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1]) as archive, archive.open(archive.infolist()[0]) as entry,"
                      " open(sys.argv[2], 'wb') as out:\n"
                      "    shutil.copyfileobj(entry, out, 64 * 1024)\n")

    def fresh(tool):
        if os.path.exists(outputs[tool]):
            os.remove(outputs[tool])

    def ours():
        fresh("ours")
        return run_timed([tools["publish"], "extract", data["zip"]])

    def python():
        # Timed inside the interpreter: its start-up is not counted against it.
        fresh("python")
        timer = ("import time; _t = time.perf_counter()\n" + python_extract +
                 "print(time.perf_counter() - _t)\n")
        done = subprocess.run([sys.executable, "-c", timer, data["zip"], outputs["python"]], check=True,
                              capture_output=True, text=True)
        return float(done.stdout.strip())

    def unzip():
        fresh("unzip")
        return run_timed(["unzip", "-o", "-qq", data["zip"], "-d", os.path.dirname(outputs["unzip"])])

    samples = alternate({"ours": ours, "python": python, "unzip": unzip}, runs)
    for tool in ("python", "unzip"):
        if md5_of(outputs[tool]) != md5_of(outputs["ours"]):
            raise RuntimeError("the unpacked files differ: ours and " + tool)
    report.ratio(2, "unzip %.0f MiB text: lorvane-publish extract / Python zipfile" % (data["text_size"] / MIB),
                 samples["ours"], samples["python"], 1.10, True)
    report.ratio(2, "unzip %.0f MiB text: lorvane-publish extract / Info-ZIP unzip" % (data["text_size"] / MIB),
                 samples["ours"], samples["unzip"], 1.00, False)


def bench_download(report, tools, server, work, runs):
    log("== 3. 256 MiB loopback download (load %s)" % load_average())
    url = server.url("files", "files/payload256.bin")
    out = {name: os.path.join(work, "download-%s.bin" % name) for name in ("curl", "console", "window", "none")}
    env = clean_env()

    def fresh(name):
        if os.path.exists(out[name]):
            os.remove(out[name])

    def curl(target):
        def run():
            if target != os.devnull:
                fresh("curl")
            done = subprocess.run(["curl", "-s", "--noproxy", "*", "-o", target, "-w", "%{time_total}", url],
                                  check=True, capture_output=True, text=True, env=env)
            return float(done.stdout.strip())
        return run

    def helper(mode):
        def run():
            fresh(mode)
            done = subprocess.run([tools["download"], mode, url, out[mode]], check=True, stdout=DEVNULL,
                                  stderr=subprocess.PIPE, text=True, env=env)
            fields = dict(item.split("=") for item in done.stderr.split()[-2:])
            if fields["result"] != "0":
                raise RuntimeError("download failed: " + done.stderr)
            return float(fields["seconds"])
        return run

    samples = alternate({
        "curl": curl(out["curl"]),
        "curl-null": curl(os.devnull),
        "none": helper("none"),
        "console": helper("console"),
        "window": helper("window"),
    }, runs)
    size = 256 * MIB
    for name in ("none", "console", "window"):
        if os.path.getsize(out[name]) != size:
            raise RuntimeError("incomplete download: " + name)
    log("   server ceiling: curl into /dev/null %s s; curl into a file %s s" %
        (spread(samples["curl-null"]), spread(samples["curl"])))
    log("   Fetch without reports %s s" % spread(samples["none"]))
    report.ratio(3, "download 256 MiB: Fetch, console reports / curl -o", samples["console"], samples["curl"],
                 1.05, True)
    report.ratio(3, "download 256 MiB: Fetch, window reports (Xvfb) / curl -o", samples["window"],
                 samples["curl"], 1.10, True)
    report.value(3, "(for reference) Fetch without reports; curl -o /dev/null", spread(samples["none"]),
                 spread(samples["curl-null"]), "%.3f" % (statistics.median(samples["none"]) /
                                                        statistics.median(samples["curl"])), "-", True)


def headless_env(**extra):
    """The environment of a launcher run without a display (the console front end)."""
    env = clean_env(**extra)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def launcher_env(server, site):
    return headless_env(http_proxy=server.proxy(site))


def write_curl_config(work, name, entries):
    """A `curl -K` file fetching every entry's URL into a directory of its own; (directory, file)."""
    curl_dir = os.path.join(work, "curl_" + name)
    os.makedirs(curl_dir, exist_ok=True)
    config = os.path.join(work, "curl_%s.conf" % name)
    with open(config, "w") as out:
        for _, relative, url in entries:
            out.write('url = "%s"\noutput = "%s"\n' % (url, os.path.join(curl_dir, os.path.basename(relative))))
    return curl_dir, config


def bench_launcher(report, data, server, runs):
    log("== 4. launcher run over 2,000 current files (load %s)" % load_average())
    app = data["apps"]["files"]
    env = launcher_env(server, "files")
    empty_env = launcher_env(server, "empty")

    def launcher():
        return run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT)

    def empty():
        return run_timed([os.path.join(data["apps"]["empty"], "lorvane")], env=empty_env, less=CLOSE_WAIT)

    def md5sum():
        return run_timed(["md5sum", "-c", "checksums.md5"], cwd=app)

    # The launcher must find every file current: a download would show as a changed file.
    before = os.stat(os.path.join(app, "pkg/d00/file0000.dat")).st_mtime_ns
    samples = alternate({"launcher": launcher, "md5sum": md5sum, "empty": empty}, runs)
    if os.stat(os.path.join(app, "pkg/d00/file0000.dat")).st_mtime_ns != before:
        raise RuntimeError("the launcher replaced a current file")
    if not os.path.exists(os.path.join(app, "data", "main.htm")):
        raise RuntimeError("the launcher did not read the manifest")
    log("   run over an empty file list, less the wait: %s s, processor %.3f s" %
        (spread(samples["empty"]), statistics.median(t.cpu for t in samples["empty"])))
    per_file = statistics.median(samples["launcher"]) - statistics.median(samples["empty"])
    reference = statistics.median(samples["md5sum"])
    report.value(4, "(for reference) the files' part: 2,000-file run less the empty-list run; md5sum -c",
                 "%.3f" % per_file, spread(samples["md5sum"]), "%.3f" % (per_file / reference), "-", True)
    report.ratio(4, "launcher run, 2,000 current files (%.0f MiB), less the 1666 ms wait / md5sum -c" %
                 (data["files_total"] / MIB), samples["launcher"], samples["md5sum"], 1.10, True)


class DelayProxy:
    """bench/delay_proxy.py in front of a server port: a 40 ms round trip, optionally a cut."""

    def __init__(self, work, target_port, cut_after=None):
        self.port_file = os.path.join(work, "delay_proxy.port")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        command = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "delay_proxy.py"),
                   "--target", str(target_port), "--rtt-ms", "40", "--port-file", self.port_file]
        if cut_after is not None:
            command += ["--cut-after", str(cut_after)]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        for _ in range(200):
            if os.path.exists(self.port_file):
                break
            time.sleep(0.05)
        with open(self.port_file) as source:
            self.port = int(source.read())

    def url(self):
        return "http://127.0.0.1:%d" % self.port

    def stop(self):
        """Ends the proxy; the bytes it forwarded to its clients."""
        self.process.terminate()
        out, _ = self.process.communicate(timeout=30)
        return int(out.split()[-1])


def build_network_data(work, build, count):
    """Rows 9 and 10: 200 files of 8 KiB and their older versions; one 256 MiB file."""
    launcher = os.path.join(build, "src", "app", "lorvane")
    sites = {name: os.path.join(work, "netsite", name) for name in ("small", "large")}
    for root in sites.values():
        os.makedirs(os.path.join(root, "tv"), exist_ok=True)
        os.makedirs(os.path.join(root, "files"), exist_ok=True)
    rng = random.Random(4)
    entries = []
    old = {}
    for index in range(count):
        relative = "files/f%03d.dat" % index
        content = rng.randbytes(8 * 1024)
        with open(os.path.join(sites["small"], relative), "wb") as out:
            out.write(content)
        entries.append((md5_of(os.path.join(sites["small"], relative)), relative,
                        "http://update.invalid/" + relative))
        old[relative] = rng.randbytes(8 * 1024)
    with open(os.path.join(sites["small"], "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text(entries))
    large = os.path.join(sites["large"], "files", "large.bin")
    write_random(large, 256 * MIB, 5)
    with open(os.path.join(sites["large"], "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text([(md5_of(large), "large.bin", "http://update.invalid/files/large.bin")]))
    apps = {name: os.path.join(work, "netapp", name) for name in sites}
    for app in apps.values():
        make_app_dir(app, launcher)
    return {"sites": sites, "apps": apps, "entries": entries, "old": old, "large": large}


def bench_many_small(report, data, server, work, runs):
    count = len(data["entries"])
    log("== 9. %d changed 8 KiB files through a 40 ms round trip (load %s)" % (count, load_average()))
    app = data["apps"]["small"]
    proxy = DelayProxy(work, server.ports["small"])
    env = headless_env(http_proxy=proxy.url())
    curl_dir, config = write_curl_config(work, "small", data["entries"])

    def launcher():
        for relative, content in data["old"].items():
            path = os.path.join(app, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(content)
        return run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT)

    def curl():
        for name in os.listdir(curl_dir):
            os.remove(os.path.join(curl_dir, name))
        return run_timed(["curl", "-s", "-f", "--proxy", proxy.url(), "-K", config])

    try:
        samples = alternate({"launcher": launcher, "curl": curl}, runs)
    finally:
        proxy.stop()
    for digest, relative, _ in data["entries"]:
        if md5_of(os.path.join(app, relative)) != digest:
            raise RuntimeError("the launcher did not install %s" % relative)
    report.ratio(9, "update of %d changed 8 KiB files through a 40 ms round-trip proxy, less the 1666 ms wait / "
                 "curl fetching the same URLs in one invocation" % count, samples["launcher"], samples["curl"],
                 1.10, True)


def bench_resume(report, data, server, work):
    log("== 10. a 256 MiB download cut at half and finished at the next run (load %s)" % load_average())
    app = data["apps"]["large"]
    size = os.path.getsize(data["large"])
    target = os.path.join(app, "large.bin")
    if os.path.exists(target):
        os.remove(target)
    shutil.rmtree(os.path.join(app, "data", "partial"), ignore_errors=True)
    sent = []
    for cut in (size // 2, None):
        proxy = DelayProxy(work, server.ports["large"], cut_after=cut)
        env = clean_env(http_proxy=proxy.url())
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        try:
            # The cut run may leave the file for the next one: the console then exits with 1 (failed in part).
            run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT,
                      statuses=(0, 1) if cut is not None else (0,))
        finally:
            sent.append(proxy.stop())
        if cut is not None:
            kept = sum(os.path.getsize(os.path.join(app, "data", "partial", name))
                       for name in os.listdir(os.path.join(app, "data", "partial")) if name.endswith(".part"))
            log("   first run: %d bytes sent, %d kept in data/partial" % (sent[-1], kept))
    if md5_of(target) != md5_of(data["large"]):
        raise RuntimeError("the launcher did not finish the download")
    total = sum(sent)
    log("   second run: %d bytes sent; in all %d for a file of %d" % (sent[-1], total, size))
    report.value(10, "256 MiB download cut at half, finished at the next run: bytes sent in all / file size",
                 "%d + %d bytes" % (sent[0], sent[1]), "%d bytes" % size, "%.4f" % (total / size), "<= 1.02",
                 total / size <= 1.02)


def bench_startup(report, tools, command, runs, number=5, what="start-up to the splash shown (Xvfb)"):
    log("== %d. %s (load %s)" % (number, what, load_average()))
    figures = {"shown_ms": [], "mapped_ms": [], "run_ms": [], "wait_ms": []}
    for index in range(runs + 1):
        done = subprocess.run([tools["splash_watch"], SPLASH_PROBE] + command, check=True, capture_output=True,
                              text=True, env=clean_env())
        fields = dict(item.split("=") for item in done.stdout.split())
        if index > 0:  # the first run warms the caches
            for name in figures:
                figures[name].append(float(fields[name]))
    shown = figures["shown_ms"]
    median = statistics.median(shown)
    log("   window mapped after %s ms; picture shown after %s ms" % (spread(figures["mapped_ms"]), spread(shown)))
    log("   by then the launcher's threads had run %s ms and waited for a processor %s ms" %
        (spread(figures["run_ms"]), spread(figures["wait_ms"])))
    report.value(number, what + ", ms; in brackets: on-CPU ms, waiting-for-CPU ms",
                 "%s [%.0f, %.0f]" % (spread(shown), statistics.median(figures["run_ms"]),
                                      statistics.median(figures["wait_ms"])),
                 "-", "%.1f ms" % median, "< 150 ms", median < 150)


def build_signed_data(work, build, keyed_build, tools, sign_key, entries):
    """The same release of `entries` current files published twice, unsigned and signed, by
    lorvane-publish; an application directory holding the files for each, with the launcher built
    without keys for the unsigned site and the one built with the bench key for the signed one."""
    log("== data for the signed-manifest rows: %d files" % entries)
    release = os.path.join(work, "signed", "release")
    rng = random.Random(7)
    relatives = []
    for index in range(entries):
        relative = "pkg/d%03d/f%06d.dat" % (index % 500, index)
        path = os.path.join(release, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(rng.randbytes(int(math.exp(rng.uniform(math.log(64), math.log(4096))))))
        relatives.append(relative)
    out_dir = os.path.join(work, "signed", "out")
    sites = {name: os.path.join(work, "site", name) for name in ("unsigned", "signed")}
    for name, extra in (("unsigned", []), ("signed", ["--sign-key", sign_key])):
        subprocess.run([tools["publish"], "build", release, out_dir, "--base-url", "http://update.invalid"] + extra,
                       check=True, stdout=DEVNULL)
        os.makedirs(os.path.join(sites[name], "tv"), exist_ok=True)
        shutil.copy2(os.path.join(out_dir, "tv", "main.asp"), os.path.join(sites[name], "tv", "main.asp"))
    shutil.rmtree(out_dir)  # the payloads are never fetched: every file is current
    launchers = {"unsigned": os.path.join(build, "src", "app", "lorvane"),
                 "signed": os.path.join(keyed_build, "src", "app", "lorvane")}
    apps = {}
    for name in ("unsigned", "signed", "signed-keyless"):
        app = os.path.join(work, "app", name)
        make_app_dir(app, launchers["signed" if name == "signed" else "unsigned"])
        for relative in relatives:
            os.makedirs(os.path.dirname(os.path.join(app, relative)), exist_ok=True)
            os.link(os.path.join(release, relative), os.path.join(app, relative))
        apps[name] = app
    sizes = {name: os.path.getsize(os.path.join(root, "tv", "main.asp")) for name, root in sites.items()}
    log("   manifests: unsigned %.1f MiB, signed %.1f MiB" % (sizes["unsigned"] / MIB, sizes["signed"] / MIB))
    startup = os.path.join(work, "app", "startup-keyed")
    make_app_dir(startup, launchers["signed"])
    return {"sites": sites, "apps": apps, "startup": startup, "entries": entries}


def bench_signed_check(report, signed, server, runs):
    log("== 7. launcher run over %d current files, signed manifest and keys against unsigned (load %s)" %
        (signed["entries"], load_average()))
    apps = signed["apps"]
    runs_of = {
        "unsigned": (apps["unsigned"], "unsigned"),
        "signed": (apps["signed"], "signed"),
        "signed-keyless": (apps["signed-keyless"], "signed"),
    }

    def variant(name):
        app, site = runs_of[name]
        env = launcher_env(server, "signed-" + site)
        return lambda: run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT)

    probe = "pkg/d000/f000000.dat"
    before = {name: os.stat(os.path.join(app, probe)).st_mtime_ns for name, (app, _) in runs_of.items()}
    samples = alternate({name: variant(name) for name in runs_of}, runs)
    for name, (app, site) in runs_of.items():
        if os.stat(os.path.join(app, probe)).st_mtime_ns != before[name]:
            raise RuntimeError("the launcher replaced a current file (%s)" % name)
        with open(os.path.join(app, "data", "main.htm"), "rb") as kept, \
                open(os.path.join(signed["sites"][site], "tv", "main.asp"), "rb") as served:
            if kept.read() != served.read():
                raise RuntimeError("the launcher did not accept the manifest (%s)" % name)
    report.value(7, "(for reference) the launcher without keys over the signed manifest",
                 spread(samples["signed-keyless"]), spread(samples["unsigned"]),
                 "%.3f" % (statistics.median(samples["signed-keyless"]) / statistics.median(samples["unsigned"])),
                 "-", True)
    report.ratio(7, "launcher run, %d current files, less the 1666 ms wait: keys and signed manifest / "
                 "no keys and unsigned manifest" % signed["entries"], samples["signed"], samples["unsigned"],
                 1.05, True)


def max_rss_kib(command, env):
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True, env=env, stdout=DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1])


def bench_memory(report, data, server, runs):
    log("== 6. peak memory of a run that downloads a file (load %s)" % load_average())
    peaks = {}
    for site in ("dl16", "dl256"):
        app = data["apps"][site]
        installed = os.path.join(app, "payload.bin")
        values = []
        for _ in range(runs):
            if os.path.exists(installed):
                os.remove(installed)
            values.append(max_rss_kib([os.path.join(app, "lorvane")], launcher_env(server, site)))
            if not os.path.exists(installed):
                raise RuntimeError("the launcher did not install the download (%s)" % site)
        peaks[site] = values
        log("   %s: max RSS %s KiB" % (site, values))
    small = statistics.median(peaks["dl16"])
    large = statistics.median(peaks["dl256"])
    growth = large / small
    report.value(6, "launcher run with one download: max RSS, 256 MiB vs 16 MiB", "%d KiB" % large,
                 "%d KiB" % small, "%.3f" % growth, "flat (<= 1.05)", growth <= 1.05)


# ---- the machine ---------------------------------------------------------------------------------


def first_line(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True)
        text = (done.stdout or done.stderr).strip().splitlines()
        return text[0] if text else "?"
    except OSError:
        return "not found"


def describe_machine():
    cpu = "?"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    memory = "?"
    with open("/proc/meminfo") as info:
        for line in info:
            if line.startswith("MemTotal"):
                memory = "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    lines = [
        "date: " + time.strftime("%Y-%m-%d %H:%M %Z"),
        "cpu: %s, nproc %d" % (cpu, os.cpu_count()),
        "memory: " + memory,
        "kernel: " + platform.release(),
        "compiler: " + first_line(["c++", "--version"]),
        "zlib: " + zlib.ZLIB_RUNTIME_VERSION,
        "curl: " + first_line(["curl", "--version"]),
        "md5sum: " + first_line(["md5sum", "--version"]),
        "unzip: " + first_line(["unzip", "-v"]),
        "python: " + sys.version.split()[0],
        "nginx: " + first_line(["nginx", "-v"]),
        "gtk: " + first_line(["pkg-config", "--modversion", "gtk+-3.0"]),
        "Xvfb: " + first_line(["dpkg-query", "-W", "-f", "${Version}", "xvfb"]),
    ]
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--only", default="1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18",
                        help="which rows to run, e.g. 1,3,10")
    parser.add_argument("--small-files", type=int, default=200)
    parser.add_argument("--startup-command", default="", help="program whose splash is timed (default: the launcher)")
    parser.add_argument("--keyed-build", default="", help="build with LORVANE_PUBLIC_KEYS set (rows 7 and 8)")
    parser.add_argument("--sign-key", default="", help="the private key whose public half that build knows")
    parser.add_argument("--entries", type=int, default=100000, help="files of the signed-manifest rows")
    parser.add_argument("--quick-build", default="", help="build with LORVANE_QUICK_CHECK=ON (rows 11 to 14)")
    parser.add_argument("--disk-work", default="", help="work directory on a disk, for rows 11 to 14")
    parser.add_argument("--quick-files", type=int, default=20000, help="files of rows 11, 12 and 14")
    parser.add_argument("--quick-small-files", type=int, default=100000, help="files of row 13")
    parser.add_argument("--changed-files", type=int, default=200, help="files a release changes in row 14")
    parser.add_argument("--parallel-build", default="", help="build with LORVANE_PARALLEL_DOWNLOADS=6 (rows 15 to 18)")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    tools = {
        "publish": os.path.join(build, "tools", "publish", "lorvane-publish"),
        "download": os.path.join(build, "bench", "bench_download"),
        "splash_watch": os.path.join(build, "bench", "splash_watch"),
    }
    machine = describe_machine()
    for line in machine:
        log(line)
    log("load average at start: " + load_average())
    data = {"sites": {}, "apps": {}}
    only = set(args.only.split(","))
    if only & {"1", "2", "3", "4", "5", "6"}:
        data = build_data(args.work, build, args.files)
    signed = None
    if only & {"7", "8"}:
        signed = build_signed_data(args.work, build, os.path.abspath(args.keyed_build), tools, args.sign_key,
                                   args.entries)
        data["sites"].update({"signed-" + name: root for name, root in signed["sites"].items()})
    quick = None
    if only & {"11", "12", "13", "14"}:
        import quick_check
        quick = quick_check.build_quick_data(os.path.abspath(args.disk_work or args.work), build,
                                             os.path.abspath(args.quick_build), args.quick_files,
                                             args.quick_small_files)
        data["sites"].update(quick["sites"])
    server = Nginx(args.work, data["sites"])
    report = Report()
    loads = [load_average()]
    try:
        if "1" in only:
            bench_digest(report, tools, data, args.runs)
        if "2" in only:
            bench_unzip(report, tools, data, args.work, args.runs)
        if "3" in only:
            bench_download(report, tools, server, args.work, args.runs)
        if "4" in only:
            bench_launcher(report, data, server, args.runs)
        if "5" in only:
            # The launcher itself, in a directory of its own: the update host does not resolve, so
            # the worker's request fails at once while the window comes up.
            command = args.startup_command.split() or [os.path.join(data["apps"]["startup"], "lorvane")]
            bench_startup(report, tools, command, max(args.runs, 10))
        if "6" in only:
            bench_memory(report, data, server, 3)
        if "7" in only:
            bench_signed_check(report, signed, server, args.runs)
        if "8" in only:
            bench_startup(report, tools, [os.path.join(signed["startup"], "lorvane")], max(args.runs, 10), 8,
                          "start-up to the splash shown (Xvfb), keys compiled in")
        if "11" in only:
            quick_check.bench_quick(report, 11, quick, "large", server, args.runs, cold=False)
        if "12" in only:
            if quick_check.can_drop_caches():
                quick_check.bench_quick(report, 12, quick, "large", server, args.runs, cold=True)
            else:
                log("== 12. skipped: the page cache cannot be dropped here (needs root)")
        if "13" in only:
            quick_check.bench_quick(report, 13, quick, "small", server, args.runs, cold=False)
        if "14" in only:
            quick_check.bench_new_release(report, quick, server, args.runs, args.changed_files)
        if only & {"15", "16", "17", "18"}:
            import parallel
            parallel_data = parallel.build_parallel_data(args.work, os.path.abspath(args.parallel_build))
            parallel.bench_parallel(report, parallel_data, args.work, args.runs)
        if only & {"9", "10"}:
            network = build_network_data(args.work, build, args.small_files)
            network_server = Nginx(os.path.join(args.work, "netserver"), network["sites"])
            try:
                if "9" in only:
                    bench_many_small(report, network, network_server, args.work, args.runs)
                if "10" in only:
                    bench_resume(report, network, network_server, args.work)
            finally:
                network_server.stop()
        loads.append(load_average())
    finally:
        server.stop()
    log("")
    for line in machine:
        log("- " + line)
    log("- load average (1, 5, 15 min) at start and end: %s" % " / ".join(loads))
    log("- runs per variant: %d (medians; min..max in brackets); times in seconds unless marked" % args.runs)
    log("")
    log(report.table())
    return 0


if __name__ == "__main__":
    sys.exit(main())
