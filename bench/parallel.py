"""Rows 15 to 18 of bench/measure.py: many changed small files at a 40 ms round trip, a launcher built
with LORVANE_PARALLEL_DOWNLOADS=6 against `curl --parallel --parallel-max 6` over the same URLs (and
curl's sequential run, for reference), over HTTP/1.1 (plain http) and over HTTP/2 (nginx with TLS on
loopback). bench/delay_proxy.py forwards TCP as it comes, so it carries TLS untouched."""
import os
import random
import subprocess

from measure import (CLOSE_WAIT, DelayProxy, Nginx, alternate, clean_env, headless_env, load_average, log,
                     make_app_dir, manifest_text, md5_of, run_timed, write_curl_config)

SETS = {"200x8k": (200, 8 * 1024), "2000x2k": (2000, 2 * 1024)}


def make_certificate(work):
    """A self-signed certificate for 127.0.0.1, trusted by the launcher and curl through its file only."""
    cert = os.path.join(work, "bench-cert.pem")
    key = os.path.join(work, "bench-key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def build_parallel_data(work, parallel_build):
    """For each set, its files and their older versions, and one launcher directory per protocol."""
    launcher = os.path.join(parallel_build, "src", "app", "lorvane")
    data = {}
    for name, (count, size) in SETS.items():
        root = os.path.join(work, "parsite", name)
        os.makedirs(os.path.join(root, "files"), exist_ok=True)
        rng = random.Random(count)
        files = []
        for index in range(count):
            relative = "files/f%04d.dat" % index
            with open(os.path.join(root, relative), "wb") as out:
                out.write(rng.randbytes(size))
            files.append((md5_of(os.path.join(root, relative)), relative, rng.randbytes(size)))
        apps = {}
        for protocol in ("h1", "h2"):
            apps[protocol] = os.path.join(work, "parapp", name, protocol)
            make_app_dir(apps[protocol], launcher)
            # The manifest of each protocol in a root of its own, beside the same files.
            manifest_root = os.path.join(work, "parsite", name + "-" + protocol)
            os.makedirs(os.path.join(manifest_root, "tv"), exist_ok=True)
            if not os.path.exists(os.path.join(manifest_root, "files")):
                os.symlink(os.path.join(root, "files"), os.path.join(manifest_root, "files"))
        data[name] = {"root": root, "files": files, "apps": apps, "count": count, "size": size}
    return data


def bench_parallel(report, data, work, runs):
    cert, key = make_certificate(work)
    sites = {}
    for name in SETS:
        for protocol in ("h1", "h2"):
            sites[name + "-" + protocol] = os.path.join(work, "parsite", name + "-" + protocol)
    plain = Nginx(os.path.join(work, "parserver"), sites)
    tls = Nginx(work, {name: data[name]["root"] for name in SETS}, (cert, key))
    number = 15
    try:
        for protocol, label in (("h1", "HTTP/1.1"), ("h2", "HTTP/2 over TLS")):
            for name in SETS:
                bench_set(report, number, label, protocol, name, data[name], plain, tls, cert, work, runs)
                number += 1
    finally:
        plain.stop()
        tls.stop()


def bench_set(report, number, label, protocol, name, data, plain, tls, cert, work, runs):
    count, size = data["count"], data["size"]
    log("== %d. %d changed %d KiB files, 6 in flight, %s, 40 ms round trip (load %s)" %
        (number, count, size // 1024, label, load_average()))
    site = name + "-" + protocol
    # The manifest always through the delayed plain port; the files over the protocol measured.
    manifest_proxy = DelayProxy(work, plain.ports[site])
    files_proxy = manifest_proxy if protocol == "h1" else DelayProxy(os.path.join(work, "parsite", site), tls.ports[name])
    if protocol == "h1":
        base = "http://update.invalid/"
        curl_options = ["--proxy", manifest_proxy.url()]
    else:
        base = "https://127.0.0.1:%d/" % files_proxy.port
        curl_options = ["--cacert", cert, "--http2"]
    entries = [(digest, relative, base + relative) for digest, relative, _ in data["files"]]
    with open(os.path.join(work, "parsite", site, "tv", "main.asp"), "w", newline="") as out:
        out.write(manifest_text(entries))
    app = data["apps"][protocol]
    env = headless_env(http_proxy=manifest_proxy.url(), SSL_CERT_FILE=cert)
    curl_dir, config = write_curl_config(work, "parallel", entries)

    def launcher():
        for _, relative, old in data["files"]:
            path = os.path.join(app, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(old)
        return run_timed([os.path.join(app, "lorvane")], env=env, less=CLOSE_WAIT)

    def curl(parallel):
        def run():
            for entry in os.listdir(curl_dir):
                os.remove(os.path.join(curl_dir, entry))
            extra = ["--parallel", "--parallel-max", "6"] if parallel else []
            return run_timed(["curl", "-s", "-f"] + extra + curl_options + ["-K", config], env=clean_env())
        return run

    try:
        samples = alternate({"launcher": launcher, "curl": curl(True)}, runs)
        # For reference only, and long (a round trip per file): one run.
        sequential = [curl(False)()]
    finally:
        manifest_proxy.stop()
        if files_proxy is not manifest_proxy:
            files_proxy.stop()
    for digest, relative, _ in data["files"]:
        if md5_of(os.path.join(app, relative)) != digest:
            raise RuntimeError("the launcher did not install %s" % relative)
    what = "%d changed %d KiB files, %s, 40 ms round trip, 6 in flight, less the 1666 ms wait" % (
        count, size // 1024, label)
    report.ratio(number, what + " / curl --parallel --parallel-max 6", samples["launcher"], samples["curl"],
                 1.10, True)
    report.ratio(number, what + " / curl one after another (one run)", samples["launcher"], sequential, 0.5, True)
