"""Rows 11 to 14 of bench/measure.py: the quick check (a launcher built with LORVANE_QUICK_CHECK=ON)
over an up-to-date install, against the floor of looking at every file once (`find -printf`, an lstat
each) and against `md5sum -c`; with a warm page cache and with the cache dropped before every run; and
the cost of the first starts after a new release."""
import hashlib
import math
import os
import random
import shutil
import statistics
import subprocess
import time

from measure import (CLOSE_WAIT, DEVNULL, MIB, alternate, launcher_env, load_average, log, make_app_dir,
                     manifest_text, run_timed, spread)

DAY = 24 * 3600


def write_install(app, site, count, low, high, seed, prefix):
    """`count` files of log-uniform sizes from `low` to `high` bytes under `app`, cut from one random
    block so that making a gigabyte costs seconds; their manifest in `site`, their md5sum list in
    `app`. The files are dated a day back, as an installed application's are. Returns (entries, bytes)."""
    rng = random.Random(seed)
    block = rng.randbytes(high + 64 * 1024)
    entries = []
    total = 0
    old = time.time() - DAY
    for index in range(count):
        relative = "%s/d%03d/f%06d.dat" % (prefix, index % 200, index)
        path = os.path.join(app, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        size = int(math.exp(rng.uniform(math.log(low), math.log(high))))
        start = rng.randrange(0, len(block) - size)
        # A counter in the first bytes: no two files alike.
        content = index.to_bytes(8, "little") + block[start + 8:start + size]
        with open(path, "wb") as out:
            out.write(content)
        os.utime(path, (old, old))
        total += size
        entries.append((hashlib.md5(content).hexdigest(), relative, "http://update.invalid/files/" + relative))
    os.makedirs(os.path.join(site, "tv"), exist_ok=True)
    with open(os.path.join(site, "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text(entries))
    with open(os.path.join(app, "checksums.md5"), "w") as out:
        out.writelines("%s  %s\n" % (digest, relative) for digest, relative, _ in entries)
    return entries, total


def build_quick_data(work, build, quick_build, files, small_files):
    log("== data for the quick-check rows in %s" % work)
    launchers = {"quick": os.path.join(quick_build, "src", "app", "lorvane"),
                 "plain": os.path.join(build, "src", "app", "lorvane")}
    data = {"sites": {}, "apps": {}}
    for name, count, low, high, seed in (("large", files, 1024, 300 * 1024, 11),
                                          ("small", small_files, 64, 4096, 12)):
        app = os.path.join(work, "app", "quick-" + name)
        site = os.path.join(work, "site", "quick-" + name)
        make_app_dir(app, launchers["quick"])
        entries, total = write_install(app, site, count, low, high, seed, "pkg")
        # The same files under their own names (hard links, made before any run stamps them) for the
        # launcher without the setting; its data/ its own.
        shutil.copytree(app, app + "-plain", copy_function=os.link, ignore=shutil.ignore_patterns("data", "lorvane"))
        make_app_dir(app + "-plain", launchers["plain"])
        data["sites"]["quick-" + name] = site
        data["apps"][name] = (app, site, entries, total)
        log("   %s: %d files, %.1f MiB" % (name, count, total / MIB))
    return data


def can_drop_caches():
    try:
        with open("/proc/sys/vm/drop_caches", "w") as out:
            out.write("3\n")
        return True
    except OSError:
        return False


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as out:
        out.write("3\n")


def check_record(app, count):
    with open(os.path.join(app, "data", "verified.files"), "rb") as record:
        lines = record.read().count(b"\n")
    if lines != count + 4:
        raise RuntimeError("the record holds %d lines, not %d" % (lines, count + 4))


def bench_quick(report, number, data, name, server, runs, cold):
    app, site, entries, total = data["apps"][name]
    log("== %d. quick check over %d current files (%.0f MiB), %s cache (load %s)" %
        (number, len(entries), total / MIB, "dropped" if cold else "warm", load_average()))
    env = launcher_env(server, "quick-" + name)

    def timed(command, **kwargs):
        def variant():
            if cold:
                drop_caches()
            return run_timed(command, **kwargs)
        return variant

    variants = {
        "quick": timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT),
        "find": timed(["find", ".", "-type", "f", "-printf", "%s %T@\n"], cwd=app),
        "md5sum": timed(["md5sum", "-c", "--quiet", "checksums.md5"], cwd=app),
        # The build without the setting removes the record: it runs in a copy of its own.
        "plain": timed([os.path.join(app + "-plain", "lorvane")], env=env, less=CLOSE_WAIT),
    }
    # The warm-up's launcher run digests every file and makes the record; the runs after it are the
    # usual start.
    probe = os.path.join(app, entries[0][1])
    mtime = os.stat(probe).st_mtime_ns
    samples = alternate(variants, runs)
    if os.stat(probe).st_mtime_ns != mtime:
        raise RuntimeError("the launcher replaced a current file")
    check_record(app, len(entries))
    what = "%s cache" % ("dropped" if cold else "warm")
    label = "%d files, %.0f MiB, %s" % (len(entries), total / MIB, what)
    report.value(number, "(for reference) md5sum -c; the launcher without the quick check, less the wait (%s)" % label,
                 spread(samples["md5sum"]), spread(samples["plain"]),
                 "%.3f / %.3f (vs find)" % (statistics.median(samples["md5sum"]) / statistics.median(samples["find"]),
                                            statistics.median(samples["plain"]) / statistics.median(samples["find"])),
                 "-", True)
    report.ratio(number, "quick check, launcher run less the 1666 ms wait / find -printf '%%s %%T@' (%s)" % label,
                 samples["quick"], samples["find"], 2.0, True)


def bench_new_release(report, data, server, runs, changed):
    """The first start after a release that changed `changed` files, and the start after it, which
    digests those files once more (their records were made in the tick of their install)."""
    app, site, entries, total = data["apps"]["large"]
    log("== 14. first starts after a release changing %d of %d files (load %s)" %
        (changed, len(entries), load_average()))
    env = launcher_env(server, "quick-large")
    rng = random.Random(21)
    picked = rng.sample(range(len(entries)), changed)
    files_dir = os.path.join(site, "files")
    new_entries = list(entries)
    new_contents = {}
    for index in picked:
        digest, relative, url = entries[index]
        with open(os.path.join(app, relative), "rb") as source:
            old = source.read()
        content = b"new release " + old[12:]
        new_contents[relative] = (old, content)
        served = os.path.join(files_dir, relative)
        os.makedirs(os.path.dirname(served), exist_ok=True)
        with open(served, "wb") as out:
            out.write(content)
        new_entries[index] = (hashlib.md5(content).hexdigest(), relative, url)
    manifest = os.path.join(site, "tv", "main.asp")
    with open(manifest, newline="") as source:
        old_manifest = source.read()
    new_manifest = manifest_text(new_entries)
    launcher = [os.path.join(app, "lorvane")]
    firsts, seconds, thirds = [], [], []
    old_time = time.time() - DAY
    try:
        for _ in range(runs):
            # The old release in place and recorded, long unchanged.
            for relative, (old, _) in new_contents.items():
                path = os.path.join(app, relative)
                with open(path, "wb") as out:
                    out.write(old)
                os.utime(path, (old_time, old_time))
            with open(manifest, "w", newline="") as out:
                out.write(old_manifest)
            run_timed(launcher, env=env)
            with open(manifest, "w", newline="") as out:
                out.write(new_manifest)
            firsts.append(run_timed(launcher, env=env, less=CLOSE_WAIT))
            seconds.append(run_timed(launcher, env=env, less=CLOSE_WAIT))
            thirds.append(run_timed(launcher, env=env, less=CLOSE_WAIT))
    finally:
        with open(manifest, "w", newline="") as out:
            out.write(old_manifest)
        for relative, (old, _) in new_contents.items():
            path = os.path.join(app, relative)
            with open(path, "wb") as out:
                out.write(old)
            os.utime(path, (old_time, old_time))
    changed_bytes = sum(len(content) for _, content in new_contents.values())
    report.value(14, "quick check, new release changing %d files (%.1f MiB) of %d: first start (downloads, "
                 "records replaced) / second start (the new files digested once more), less the wait" %
                 (changed, changed_bytes / MIB, len(entries)), spread(firsts), spread(seconds),
                 "third start %s" % spread(thirds), "-", True)
