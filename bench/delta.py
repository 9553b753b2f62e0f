#!/usr/bin/env python3
"""Delta updates side by side: the launcher against zsync, zchunk and casync on one 256 MiB file of
random bytes changed by 1 % and by 10 % (16 edits a release: half overwritten in place, half
inserted), updated from the previous release and from three releases back. Every tool is served by
the same nginx through bench/delay_proxy.py at a 40 ms round trip, which counts every byte a client
fetched (headers and control files included); the whole-file download is the launcher without the
delta. Run by bench/run.sh (or by hand, with a release build):

    bench/delta.py --build build/bench --work DIR [--fractions 0.01,0.10]
"""
import argparse
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure import (CLOSE_WAIT, MIB, DelayProxy, Nginx, clean_env, log, make_app_dir, md5_of,  # noqa: E402
                     run_timed, write_random)

SIZE = 256 * MIB
EDITS = 16
BACK = 3  # releases the older copy lies behind in the second row of each fraction
DELTA_MIN_SIZE = 1024 * 1024


def next_release(source, target, fraction, seed):
    """`source` with EDITS edits of equal length, `fraction` of the file in all: every other one
    overwrites in place, the others insert, so that everything after them shifts."""
    rng = random.Random(seed)
    with open(source, "rb") as f:
        data = bytearray(f.read())
    length = int(len(data) * fraction) // EDITS
    stride = len(data) // EDITS
    # From the end backwards, so that an insertion does not move the places still to edit.
    for index in reversed(range(EDITS)):
        at = index * stride + rng.randrange(stride - length)
        piece = rng.randbytes(length)
        if index % 2 == 0:
            data[at:at + length] = piece
        else:
            data[at:at] = piece
    with open(target, "wb") as out:
        out.write(data)
    return length * EDITS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--fractions", default="0.01,0.10")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    publish = os.path.join(args.build, "tools", "publish", "lorvane-publish")
    launcher = os.path.join(args.build, "src", "app", "lorvane")
    base = os.path.join(work, "v0.bin")
    write_random(base, SIZE, 31)
    rows = []
    for fraction in (float(f) for f in args.fractions.split(",")):
        chain = [base]
        for release in range(1, BACK + 1):
            chain.append(os.path.join(work, "f%g-v%d.bin" % (fraction, release)))
            changed = next_release(chain[-2], chain[-1], fraction, 1000 * release + int(fraction * 100))
        new = chain[-1]
        site = os.path.join(work, "site-%g" % fraction)
        shutil.rmtree(site, ignore_errors=True)
        release_dir = os.path.join(work, "release")
        shutil.rmtree(release_dir, ignore_errors=True)
        os.makedirs(release_dir)
        os.link(new, os.path.join(release_dir, "big.bin"))
        for variant, extra in (("whole", []), ("delta", ["--delta-min-size", str(DELTA_MIN_SIZE)])):
            out = os.path.join(site, variant)
            subprocess.run([publish, "build", release_dir, out, "--base-url", "http://update.invalid",
                            "--main-program", "kw.exe"] + extra, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        peers = os.path.join(site, "peers")
        os.makedirs(peers)
        os.link(new, os.path.join(peers, "new.bin"))
        subprocess.run(["zsyncmake", "-o", os.path.join(peers, "new.zsync"), "-u", "new.bin",
                        os.path.join(peers, "new.bin")], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["zck", "-o", os.path.join(peers, "new.zck"), new], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["casync", "make", "--store=" + os.path.join(peers, "store.castr"),
                        os.path.join(peers, "new.caibx"), new], check=True, stdout=subprocess.DEVNULL)
        server = Nginx(os.path.join(work, "nginx-%g" % fraction),
                       {"whole": os.path.join(site, "whole"), "delta": os.path.join(site, "delta"), "peers": peers})
        try:
            for back, old in ((1, chain[-2]), (BACK, chain[0])):
                rows.append(measure_row(work, server, launcher, fraction, back, old, new, changed * back))
        finally:
            server.stop()
        for path in chain[1:]:
            os.remove(path)
        shutil.rmtree(site)

    log("")
    log("| change | old copy | tool | fetched | of the file | wall time at 40 ms |")
    log("|---|---|---|---|---|---|")
    for row in rows:
        for tool, sent, seconds in row["results"]:
            log("| %g %% | %d back | %s | %.2f MB | %.3f %% | %s |" %
                (row["fraction"] * 100, row["back"], tool, sent / 1e6, 100.0 * sent / SIZE,
                 "%.2f s" % seconds if seconds is not None else "-"))
    for row in rows:
        ours = dict((tool, sent) for tool, sent, _ in row["results"])
        best = min(ours["zsync"], ours["zchunk"], ours["casync"])
        log("%g %% %d back: ours %.3f %% of the file, best peer %.3f %%: %s" %
            (row["fraction"] * 100, row["back"], 100.0 * ours["lorvane delta"] / SIZE, 100.0 * best / SIZE,
             "met" if ours["lorvane delta"] <= best else "NOT met"))


def measure_row(work, server, launcher, fraction, back, old, new, changed):
    log("== %g %% changed, %d release(s) back" % (fraction * 100, back))
    expected = md5_of(new)
    results = []
    for variant in ("whole", "delta"):
        app = os.path.join(work, "app-" + variant)
        shutil.rmtree(app, ignore_errors=True)
        make_app_dir(app, launcher)
        shutil.copyfile(old, os.path.join(app, "big.bin"))
        proxy = DelayProxy(work, server.ports[variant])
        env = clean_env(http_proxy=proxy.url())
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        try:
            timing = run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT)
        finally:
            sent = proxy.stop()
        if md5_of(os.path.join(app, "big.bin")) != expected:
            raise RuntimeError("the launcher (%s) did not install the new file" % variant)
        results.append(("lorvane " + ("whole file" if variant == "whole" else "delta"), sent, timing))
        shutil.rmtree(app)

    peers = os.path.join(work, "peers-client")
    shutil.rmtree(peers, ignore_errors=True)
    os.makedirs(peers)

    def peer(name, command, output, prepare=None, finish=None):
        if prepare:
            prepare()
        proxy = DelayProxy(work, server.ports["peers"])
        url = proxy.url() + "/"
        try:
            timing = run_timed([part.replace("URL/", url) for part in command], cwd=peers)
            if finish:
                finish()
        finally:
            sent = proxy.stop()
        if md5_of(output) != expected:
            raise RuntimeError("%s did not rebuild the new file" % name)
        results.append((name, sent, timing))

    seed = os.path.join(peers, "old.bin")
    shutil.copyfile(old, seed)
    peer("zsync", ["zsync", "-q", "-i", seed, "-o", os.path.join(peers, "zsync.out"), "URL/new.zsync"],
         os.path.join(peers, "zsync.out"))
    old_zck = os.path.join(peers, "old.zck")
    subprocess.run(["zck", "-o", old_zck, old], check=True, stdout=subprocess.DEVNULL)
    zck_out = os.path.join(peers, "new.zck")
    peer("zchunk", ["zckdl", "-q", "-s", old_zck, "URL/new.zck"], os.path.join(peers, "new"),
         finish=lambda: subprocess.run(["unzck", zck_out], cwd=peers, check=True, stdout=subprocess.DEVNULL))
    peer("casync", ["casync", "extract", "--store=URL/store.castr", "--seed=" + seed, "URL/new.caibx",
                    os.path.join(peers, "casync.out")], os.path.join(peers, "casync.out"))
    results.append(("the changed bytes (floor)", changed, None))
    shutil.rmtree(peers)
    for tool, sent, timing in results:
        log("   %-28s %12d bytes  %7.3f %%  %s" % (tool, sent, 100.0 * sent / SIZE,
                                                 "%.2f s" % timing if timing is not None else ""))
    return {"fraction": fraction, "back": back, "results": results}


if __name__ == "__main__":
    main()
