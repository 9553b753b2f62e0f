"""The server and program settings checked when configuring (cmake/settings.cmake): a value of the
wrong shape stops the configuration with a message naming the setting and its value; the scheme is
folded to lower case. Runs the check in CMake's script mode, as the configuration does."""
import os
import subprocess
import unittest

SOURCE_DIR = os.environ["LORVANE_SOURCE_DIR"]
CMAKE = os.environ["LORVANE_CMAKE"]
DRIVER = os.path.join(SOURCE_DIR, "tests", "app", "settings_driver.cmake")

GOOD = {
    "T_UPDATE_HOST": "updates.example.com",
    "T_UPDATE_SCHEME": "https",
    "T_MAKER_SITE": "https://www.example.com",
    "T_MAIN_PROGRAM": "myapp.exe",
    "T_MISSING_PROGRAM_TEXT": "",
}


def check(**changes):
    variables = dict(GOOD, **changes)
    args = [CMAKE, "-DSOURCE_DIR=" + SOURCE_DIR] + ["-D%s=%s" % item for item in variables.items()]
    result = subprocess.run(args + ["-P", DRIVER], capture_output=True, text=True)
    # CMake wraps its messages; one space between words makes them comparable.
    result.stderr = " ".join(result.stderr.split())
    return result


class SettingsTest(unittest.TestCase):
    def test_settings_of_the_right_shape_pass(self):
        cases = [
            ("T_UPDATE_HOST", "updates.example.com"),
            ("T_UPDATE_HOST", "127.0.0.1:19231"),
            ("T_UPDATE_HOST", "[::1]:8080"),
            ("T_UPDATE_HOST", "[::1]"),
            ("T_UPDATE_HOST", "h:65535"),
            ("T_MAKER_SITE", "http://quill.example.com/about?x=1"),
            ("T_MAKER_SITE", "HTTPS://WWW.EXAMPLE.COM"),
            ("T_MAIN_PROGRAM", "kw.exe"),
            ("T_MAIN_PROGRAM", "my app"),
        ]
        for setting, value in cases:
            with self.subTest(setting=setting, value=value):
                result = check(**{setting: value})
                self.assertEqual(result.returncode, 0, result.stderr)
        # A maker with a missing-program message of their own needs no site.
        result = check(T_MAKER_SITE="", T_MISSING_PROGRAM_TEXT="Reinstall, please")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_scheme_is_folded_to_lower_case(self):
        for value, folded in (("HTTPS", "https"), ("Http", "http"), ("http", "http")):
            with self.subTest(value):
                result = subprocess.run(
                    [CMAKE, "-DSOURCE_DIR=" + SOURCE_DIR]
                    + ["-D%s=%s" % item for item in dict(GOOD, T_UPDATE_SCHEME=value).items()]
                    + ["-P", DRIVER], capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("scheme: " + folded + "\n", result.stdout)

    def test_settings_of_the_wrong_shape_stop_the_configuration(self):
        cases = [
            ("T_UPDATE_HOST", "http://127.0.0.1:19231", "without a scheme"),
            ("T_UPDATE_HOST", "updates.example.com/tv", "without a path"),
            ("T_UPDATE_HOST", "updates.example.com?x", "without a path"),
            ("T_UPDATE_HOST", "127.0.0.1:192310", "the port must be a number from 1 to 65535"),
            ("T_UPDATE_HOST", "h:65536", "the port must be a number from 1 to 65535"),
            ("T_UPDATE_HOST", "h:0", "the port must be a number from 1 to 65535"),
            ("T_UPDATE_HOST", "h:99999999999999999999", "the port must be a number from 1 to 65535"),
            ("T_UPDATE_HOST", "h:", "must be host[:port]"),
            ("T_UPDATE_HOST", "h:port", "must be host[:port]"),
            ("T_UPDATE_HOST", "", "must be host[:port]"),
            ("T_UPDATE_HOST", "two words", "must be host[:port]"),
            ("T_UPDATE_HOST", "user@h", "must be host[:port]"),
            ("T_UPDATE_SCHEME", "ftp", "must be http or https"),
            ("T_UPDATE_SCHEME", "https://", "must be http or https"),
            ("T_UPDATE_SCHEME", "", "must be http or https"),
            ("T_MAKER_SITE", "www.example.com", "must be a URL"),
            ("T_MAKER_SITE", "ftp://www.example.com", "must be a URL"),
            ("T_MAKER_SITE", "https://", "must be a URL"),
            ("T_MAKER_SITE", "https://www.example.com/a b", "must be a URL"),
            ("T_MAKER_SITE", "", "must be a URL"),
            ("T_MAIN_PROGRAM", "bin/myapp", "must be a file name beside the launcher"),
            ("T_MAIN_PROGRAM", "bin\\myapp.exe", "must be a file name beside the launcher"),
            ("T_MAIN_PROGRAM", "C:myapp.exe", "must be a file name beside the launcher"),
            ("T_MAIN_PROGRAM", "..", "must be a file name beside the launcher"),
            ("T_MAIN_PROGRAM", "", "must be a file name beside the launcher"),
        ]
        for setting, value, message in cases:
            with self.subTest(setting=setting, value=value):
                result = check(**{setting: value})
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(setting + " (" + value + "): ", result.stderr)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
