#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (corpus/<target>/), a few small inputs each that reach
the main paths and the known hard cases. Run it again after changing it; the seeds are checked in."""

import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


def archive(entries, method=zipfile.ZIP_DEFLATED, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        for name, data in entries:
            z.writestr(name, data)
        z.comment = comment
    return buffer.getvalue()


def raw_archive(name, data, crc, size, method=8):
    """One entry whose headers say crc and size whatever the data holds."""
    name = name.encode()
    local = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, method, 0x00210000, crc, len(data), size,
                        len(name), 0) + name + data
    central = struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0x00210000, crc,
                          len(data), size, len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


def deflate(data):
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    return packer.compress(data) + packer.flush()


def zip_seeds():
    t = "zip_extraction_fuzzer"
    write(t, "deflated", archive([("payload.bin", b"hello, world\n" * 20)]))
    write(t, "stored", archive([("kw.exe", b"MZ" + bytes(range(64)))], zipfile.ZIP_STORED))
    write(t, "empty_entry", archive([("empty.txt", b"")]))
    write(t, "two_entries_comment", archive([("a.txt", b"first"), ("b.txt", b"second")], comment=b"PK\x05\x06?"))
    write(t, "stub_in_front", b"#!stub\n" * 8 + archive([("s.txt", b"after a stub")]))
    write(t, "named_like_archive", archive([("data_tmp.dat", b"same name as the archive")]))
    write(t, "directory_entry", archive([("sub/", b"")], zipfile.ZIP_STORED))
    write(t, "escaping_name", archive([("../escaped.txt", b"out")]))
    write(t, "backslash_name", archive([("..\\escaped.txt", b"out")]))
    write(t, "truncated", archive([("t.bin", b"abc" * 100)])[:-30])
    big = b"\0" * 200000
    write(t, "inflates_beyond_size", raw_archive("bomb.bin", deflate(big), zlib.crc32(big[:16]), 16))
    write(t, "large_zero_entry", raw_archive("zeros.bin", deflate(big), zlib.crc32(big), len(big)))
    write(t, "corrupt_deflate", raw_archive("bad.bin", b"\xff" * 40, 0, 100))
    write(t, "stored_short_data", raw_archive("short.bin", b"xyz", zlib.crc32(b"xyz" * 10), 30, method=0))


def manifest_seeds():
    t = "manifest_walk_fuzzer"
    digest = "0123456789abcdef0123456789abcdef"
    write(t, "plain", (
        "<html><body>news</body></html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n"
        f"{digest} kw.exe http://update.invalid/files/kw.exe\r\n"
        f"{digest} data\\readme.txt http://update.invalid/files/readme.k4m\r\n"
        "// a comment\r\n"
        "[FILE_LIST_END]\r\n").encode())
    write(t, "line_ends", (
        f"x[HTML_END]\n[file_list_begin] more\r\r\n\n{digest} a/b.txt u\r{digest} c.txt v\n\r"
        " // not a comment\n[FILE_LIST_END] \n[FILE_LIST_END]").encode())
    write(t, "traversal", "\n".join(
        ["[FILE_LIST_BEGIN]"] + [f"{digest} {p} http://h/x" for p in (
            "../out", "..\\out", "a/../../out", "a\\\\..\\\\..\\\\out", "/abs", "\\abs", "\\\\srv\\share\\f",
            "//srv/share/f", "C:\\f", "c:f", "./f", "a/./b", "a//b", "a/.../b", "a/.. /b", ".", "..")]).encode())
    write(t, "long_and_short", (
        "[FILE_LIST_BEGIN]\n" + "x" * 300 + "\n" + f"{digest} " + "p" * 260 + " u\n"
        + digest + "ff" * 20 + " q u\nonly two\nlonely\n\n" + f"{digest} ok u\n").encode())
    write(t, "nul_and_high_bytes", b"[FILE_LIST_BEGIN]\n" + digest.encode() + b" \xb0\\\xd6\\x u\n"
          + digest.encode() + b" a\0b u\n" + digest.encode() + b" after u\n")


if __name__ == "__main__":
    zip_seeds()
    manifest_seeds()
