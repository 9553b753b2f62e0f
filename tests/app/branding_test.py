"""The branding step of the build (cmake/branding.cmake): pictures of the wrong kind or size stop the
configuration with a message naming the setting, and texts reach the generated header as C strings
with the defaults filled in. Runs the step in CMake's script mode, as the configuration does."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ["LORVANE_SOURCE_DIR"]
CMAKE = os.environ["LORVANE_CMAKE"]
DRIVER = os.path.join(SOURCE_DIR, "tests", "app", "branding_driver.cmake")


def catalogue_keys():
    """The catalogue's keys, in their order, as cmake/texts.cmake lists them."""
    with open(os.path.join(SOURCE_DIR, "cmake", "texts.cmake"), encoding="utf-8") as f:
        keys = re.search(r"^set\(LORVANE_TEXT_KEYS\s+([^)]*)\)", f.read(), re.M).group(1).split()
    assert keys[:2] == ["start", "end"], keys
    return keys


KEYS = catalogue_keys()


def bitmap(width, height, bits=24, compression=0, pixels=True):
    row = (width * bits + 31) // 32 * 4
    data = bytes(row * abs(height)) if pixels else b""
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(data), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + info + data


def bitmap_v5(width, height, masks=(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)):
    """A 32-bit bitmap with bit fields in a 124-byte header, as ImageMagick writes one by default."""
    data = bytes(width * 4 * abs(height))
    info = struct.pack("<IiiHHIIiiII", 124, width, height, 1, 32, 3, len(data), 2835, 2835, 0, 0)
    info += struct.pack("<IIII", *masks) + bytes(124 - 56)
    return b"BM" + struct.pack("<IHHI", 14 + 124 + len(data), 0, 0, 14 + 124) + info + data


def icon(width, height, bits=24):
    image = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, bits, 0, 0, 0, 0, 0, 0)
    image += bytes((width * bits + 31) // 32 * 4 * height + (width + 31) // 32 * 4 * height)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, bits, len(image), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


class BrandingTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)

    def run_step(self, step, **variables):
        args = [CMAKE, "-DSOURCE_DIR=" + SOURCE_DIR, "-DSTEP=" + step]
        args += ["-D%s=%s" % item for item in variables.items()]
        result = subprocess.run(args + ["-P", DRIVER], capture_output=True, text=True)
        # CMake wraps its messages; one space between words makes them comparable.
        result.stderr = " ".join(result.stderr.split())
        return result

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_pictures_of_the_wrong_kind_or_size_are_refused(self):
        splash_cases = [
            ("400x300, 24 bits", bitmap(400, 300), None),
            ("rows top-down", bitmap(400, -300), None),
            ("the project's own", open(os.path.join(SOURCE_DIR, "src/app/res/splash.bmp"), "rb").read(), None),
            ("too small", bitmap(320, 240), "found: 320x240x24"),
            ("32 bits", bitmap(400, 300, bits=32), None),
            ("32 bits with bit fields, as ImageMagick writes it", bitmap_v5(400, 300), None),
            ("32 bits with bit fields, top-down", bitmap_v5(400, -300), None),
            ("bit fields of another layout", bitmap_v5(400, 300, masks=(0xF800, 0x7E0, 0x1F, 0)), "found: unreadable"),
            ("32 bits, pixels cut short", bitmap_v5(400, 300)[:-4], "ends before its 400x300 pixels do"),
            ("16 bits", bitmap(400, 300, bits=16), "found: 400x300x16"),
            ("compressed", bitmap(400, 300, compression=1), "found: unreadable"),
            ("no pixels", bitmap(400, 300, pixels=False), "ends before its 400x300 pixels do"),
            ("a PNG", b"\x89PNG\r\n\x1a\n" + bytes(100), "found: unreadable"),
            ("empty", b"", "found: unreadable"),
        ]
        for what, data, message in splash_cases:
            with self.subTest(what):
                result = self.run_step("splash", FILE=self.file("splash.bmp", data))
                if message is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("LORVANE_SPLASH_PICTURE", result.stderr)
                    self.assertIn("400x300", result.stderr)
                    self.assertIn(message, result.stderr)
        icon_cases = [
            ("32x32, 24 bits", icon(32, 32), None),
            ("the project's own", open(os.path.join(SOURCE_DIR, "src/app/res/lorvane.ico"), "rb").read(), None),
            ("16x16", icon(16, 16), "found: 16x32x24"),
            ("32 bits", icon(32, 32, bits=32), None),
            ("8 bits", icon(32, 32, bits=8), "found: 32x64x8"),
            ("a bitmap", bitmap(32, 32), "found: unreadable"),
            ("cut short", icon(32, 32)[:30], "found: unreadable"),
        ]
        for what, data, message in icon_cases:
            with self.subTest(what):
                result = self.run_step("icon", FILE=self.file("app.ico", data))
                if message is None:
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("LORVANE_ICON", result.stderr)
                    self.assertIn(message, result.stderr)
        result = self.run_step("splash", FILE=os.path.join(self.dir, "missing.bmp"))
        self.assertIn("found: unreadable", result.stderr)

    def header(self, **texts):
        out = os.path.join(self.dir, "out")
        variables = {"T_SPLASH_PICTURE": self.file("s.bmp", bitmap(400, 300)),
                     "T_ICON": self.file("i.ico", icon(32, 32)), "T_MAKER_SITE": "https://maker.example", "OUT": out}
        variables.update(texts)
        result = self.run_step("write", **variables)
        if result.returncode != 0:
            return None, result.stderr
        with open(os.path.join(out, "lorvane_branding.h"), encoding="utf-8") as f:
            defines = {}
            for line in f:
                if line.startswith("#define "):
                    name, value = line[len("#define "):].rstrip("\n").split(" ", 1)
                    defines[name] = value
        self.assertTrue(os.path.exists(os.path.join(out, "res", "splash.bmp")))
        self.assertTrue(os.path.exists(os.path.join(out, "res", "lorvane.ico")))
        return defines, result.stderr

    def test_the_recipe_in_the_docs_makes_pictures_the_build_takes(self):
        # docs/publishing.md's ImageMagick commands, as written, on a picture with transparency: a
        # 32-bit bitmap with bit fields and a 32-bit icon, both of which used to be refused.
        convert = shutil.which("convert")
        if convert is None:
            self.skipTest("ImageMagick is not installed")
        art = os.path.join(self.dir, "art.png")
        subprocess.run([convert, "-size", "640x480", "gradient:navy-orange", "-alpha", "set", "-channel", "A",
                        "-evaluate", "set", "80%", "+channel", art], check=True)
        splash = os.path.join(self.dir, "splash.bmp")
        icon_file = os.path.join(self.dir, "app.ico")
        subprocess.run([convert, art, "-resize", "400x300!", splash], check=True)
        subprocess.run([convert, art, "-define", "icon:auto-resize=32,16,48", icon_file], check=True)
        result = self.run_step("splash", FILE=splash)
        self.assertEqual(result.returncode, 0, result.stderr)
        result = self.run_step("icon", FILE=icon_file)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_defaults_are_todays_texts(self):
        defines, err = self.header(T_APP_NAME="Tavelin")
        self.assertEqual(defines["LORVANE_START_TEXT"], '"启动 Tavelin....正在检查文件,请等待...."', err)
        self.assertEqual(defines["LORVANE_END_TEXT"], '"检查结束,启动程序."')
        self.assertEqual(defines["LORVANE_MISSING_PROGRAM_TEXT"],
                         '"执行文件未找到,请从官网下载最新版本软件,谢谢 \\r\\n官网 https://maker.example"')
        self.assertEqual(defines["LORVANE_UNSTARTABLE_PROGRAM_TEXT"],
                         '"执行文件无法启动,请从官网下载最新版本软件,谢谢 \\r\\n官网 https://maker.example"')
        self.assertEqual(defines["LORVANE_ABOUT_TITLE"], '"关于 Tavelin"')
        self.assertEqual(defines["LORVANE_ABOUT_VERSION_TEXT"], '"Tavelin 1.1版"')
        self.assertEqual(defines["LORVANE_ABOUT_COPYRIGHT"], '"Copyright (C) 2026"')
        self.assertEqual(defines["LORVANE_ABOUT_MENU_TEXT"], '"关于 Zelt(&A)..."')
        self.assertEqual(defines["LORVANE_UPDATE_PATH"], '"/tv/main.asp?flag=u&Ver=201"')

    def test_without_a_site_the_unstartable_text_names_none(self):
        # A maker with a missing-program text of their own may leave the site empty.
        defines, err = self.header(T_APP_NAME="Tavelin", T_MAKER_SITE="", T_MISSING_PROGRAM_TEXT="Reinstall, please")
        self.assertIsNotNone(defines, err)
        self.assertEqual(defines["LORVANE_UNSTARTABLE_PROGRAM_TEXT"], '"执行文件无法启动,请从官网下载最新版本软件,谢谢 "', err)

    def test_a_makers_texts_become_c_strings(self):
        defines, err = self.header(T_APP_NAME='Say "Hi"', T_END_TEXT="back\\slash",
                                   T_MISSING_PROGRAM_TEXT="one\\ntwo", T_ABOUT_COPYRIGHT="(C) @T_APP_NAME@",
                                   T_UPDATE_PATH="/apps/say-hi/manifest?channel=beta")
        self.assertEqual(defines["LORVANE_APP_NAME"], '"Say \\"Hi\\""', err)
        self.assertEqual(defines["LORVANE_START_TEXT"], '"启动 Say \\"Hi\\"....正在检查文件,请等待...."')
        self.assertEqual(defines["LORVANE_END_TEXT"], '"back\\\\slash"')
        self.assertEqual(defines["LORVANE_MISSING_PROGRAM_TEXT"], '"one\\r\\ntwo"')
        self.assertEqual(defines["LORVANE_ABOUT_COPYRIGHT"], '"(C) @T_APP_NAME@"')
        self.assertEqual(defines["LORVANE_ABOUT_MENU_TEXT"], '"关于 Say \\"Hi\\"(&A)..."')
        self.assertEqual(defines["LORVANE_UPDATE_PATH"], '"/apps/say-hi/manifest?channel=beta"')

    def catalogue(self, **variables):
        """The generated catalogue as {language: {key: text}}, its fallback index and whether it
        follows the user's language; (None, stderr) when the step stopped."""
        defines, err = self.header(**variables)
        if defines is None:
            return None, err
        with open(os.path.join(self.dir, "out", "lorvane_texts.inc"), encoding="utf-8") as f:
            inc = f.read()
        languages = re.findall(r'"([^"]+)"', re.search(r"kLanguageTags\[\] = \{(.*)\};", inc).group(1))
        texts = [bytes(t, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
                 for t in re.findall(r'^    "(.*)",$', inc, re.M)]
        self.assertEqual(len(texts), len(languages) * len(KEYS))
        rows = {language: dict(zip(KEYS, texts[i * len(KEYS):(i + 1) * len(KEYS)]))
                for i, language in enumerate(languages)}
        fallback = int(re.search(r"kFallbackLanguage = (\d+);", inc).group(1))
        by_user = re.search(r"kLanguageByUser = (\w+);", inc).group(1) == "true"
        return (rows, languages[fallback], by_user), err

    def test_a_makers_text_file_adds_a_language_and_changes_texts(self):
        texts = self.file("texts.txt", (
            "\ufeff# comments and blank lines are skipped\n\n"
            "[de]\n"
            "start = {app} startet....\n"
            "file_update =   Aktualisiere {path} ....  \n"
            "[en]\r\n"
            "download_progress = {received} of {total} ({percent}%); two\\nlines\r\n"
            "about_copyright = (C) {app} [{version}] at {site}\n").encode("utf-8"))
        (rows, fallback, by_user), err = self.catalogue(T_APP_NAME="Tavelin", T_TEXTS=texts, T_LANGUAGE="auto",
                                                        T_FALLBACK_LANGUAGE="de", T_END_TEXT="Fertig / done",
                                                        PROJECT_VERSION="1.2")
        self.assertEqual(list(rows), ["zh-CN", "en", "de"], err)
        self.assertEqual((fallback, by_user), ("de", True))
        self.assertEqual(rows["de"]["start"], "Tavelin startet....")
        self.assertEqual(rows["de"]["file_update"], "Aktualisiere {path} ....")
        # A key the new language leaves out keeps the English text.
        self.assertEqual(rows["de"]["download_start"], "Downloading: 0 / {total} bytes")
        self.assertEqual(rows["de"]["summary_files_not_updated"], "Update incomplete, {count} file(s) not updated:")
        self.assertEqual(rows["en"]["download_progress"], "{received} of {total} ({percent}%); two\r\nlines")
        self.assertEqual(rows["en"]["about_copyright"], "(C) Tavelin [1.2] at https://maker.example")
        # The built-in Chinese stays as it is but where a branding setting stands for a key: that
        # is the key's text in every language.
        self.assertEqual(rows["zh-CN"]["file_update"], "更新文件:{path} ....")
        self.assertEqual(rows["zh-CN"]["window_title"], "Lorvane v1.2")
        for language in rows:
            self.assertEqual(rows[language]["end"], "Fertig / done")

    def test_a_text_file_that_the_launcher_cannot_fill_stops_the_configuration(self):
        cases = [
            ("a dropped placeholder", "[en]\ndownload_progress = {received} / {total}\n",
             'line 2): the text of "download_progress" must carry the placeholders: {percent} {received} {total}',
             "It lacks {percent}."),
            ("an added placeholder", "[zh-CN]\nend = {path} done\n", 'the text of "end" must carry the placeholders: none',
             "It has {path}, which the launcher does not fill in there."),
            ("an unknown placeholder", "[en]\nfile_update = {path} {file}\n", "It has {file}", None),
            ("a summary line without its reason", "[de]\nsummary_file = {path}\n",
             'the text of "summary_file" must carry the placeholders: {path} {reason}', "It lacks {reason}."),
            ("an unknown key", "[en]\nstart_text = Hello\n", '"start_text" is not a key', "start end missing_program"),
            ("a key before any language", "start = Hello\n", '"start" comes before any "[language]" line', None),
            ("no key", "[en]\njust words\n", 'expected "[language]" or "key = text", found: just words', None),
            ("not a language tag", "[english]\n", '"english" is not a language tag', None),
        ]
        for what, text, message, more in cases:
            with self.subTest(what):
                result, err = self.catalogue(T_APP_NAME="X", T_TEXTS=self.file("bad.txt", text.encode("utf-8")))
                self.assertIsNone(result)
                self.assertIn("T_TEXTS (" + os.path.join(self.dir, "bad.txt"), err)
                self.assertIn(message, err)
                if more:
                    self.assertIn(more, err)
        result, err = self.catalogue(T_APP_NAME="X", T_START_TEXT="Starting {path}")
        self.assertIsNone(result)
        self.assertIn('T_START_TEXT: the text of "start" must carry the placeholders: none', err)
        result, err = self.catalogue(T_APP_NAME="X", T_TEXTS=os.path.join(self.dir, "missing.txt"))
        self.assertIn("no such file", err)
        for setting, value in (("T_LANGUAGE", "de"), ("T_FALLBACK_LANGUAGE", "fr")):
            with self.subTest(setting):
                variables = {"T_APP_NAME": "X", setting: value}
                if setting == "T_FALLBACK_LANGUAGE":
                    variables["T_LANGUAGE"] = "auto"
                result, err = self.catalogue(**variables)
                self.assertIsNone(result)
                self.assertIn("%s (%s): not a language of this build (zh-CN, en, or auto)" % (setting, value), err)

    def test_a_request_path_must_be_a_path(self):
        for path in ("tv/main.asp", "/with space", "/a#fragment"):
            with self.subTest(path):
                defines, err = self.header(T_APP_NAME="X", T_UPDATE_PATH=path)
                self.assertIsNone(defines)
                self.assertIn("T_UPDATE_PATH", err)
        defines, err = self.header(T_APP_NAME="")
        self.assertIsNone(defines)
        self.assertIn("T_APP_NAME must not be empty", err)


if __name__ == "__main__":
    unittest.main()
