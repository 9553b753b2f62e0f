/*
 * Feeds single manifest lines to JudgeEntryLine and checks the two separate outcomes it can
 * report. A skip reason means the launcher passes over the line; a warning means the line is
 * taken, but its digest or URL can never work. The rows change one thing at a time from a good
 * line, so a wrong verdict points to the rule concerned.
 */
#include "site/launcher_rules.h"

#include <gtest/gtest.h>

namespace {

// 32 lowercase hex digits, a form that draws no warning, so rows using it are judged by their
// path, URL or length alone.
const std::string kDigest = "d41d8cd98f00b204e9800998ecf8427e";

TEST(JudgeEntryLine, SkipsWhatTheLauncherSkipsAndWarnsAboutDigestsAndUrlsThatNeverWork) {
    const struct {
        std::string line;
        std::string skipReason;  // a fragment of the reason, or empty
        bool warned;
    } cases[] = {
        {kDigest + " app\\a.dll http://h/f/1", "", false},
        {kDigest + "\tbin/b.txt\thttp://h/f/2 trailing words", "", false},
        {kDigest + " a.txt", "fewer than 3 tokens", false},
        {kDigest + " a.txt http://h/x size=12k", "size or zsize field", false},
        {"   ", "fewer than 3 tokens", false},
        {std::string(52, 'a') + " a.txt http://h/x", "digest longer", false},
        {kDigest + " /etc/passwd http://h/x", "absolute", false},
        {kDigest + " \\\\server\\share\\a http://h/x", "absolute", false},
        {kDigest + " C:x http://h/x", "drive", false},
        {kDigest + " a\\..\\..\\b http://h/x", "..", false},
        {kDigest + " ../b http://h/x", "..", false},
        {kDigest + " a/.../b http://h/x", "..", false},  // Windows drops the trailing dots
        {kDigest + " a...b/c http://h/x", "", false},
        {kDigest + " data\\update.lock http://h/x", "launcher's own", false},
        {kDigest + " Data/Main.htm http://h/x", "launcher's own", false},
        {kDigest + " data/Verified.Files http://h/x", "launcher's own", false},
        {kDigest + " app.dll.lorvane-new http://h/x", "launcher's own", false},
        {kDigest + " app.dll.lorvane-old http://h/x", "launcher's own", false},
        {kDigest + " data/data_tmp.dat-1.lorvane-tmp http://h/x", "launcher's own", false},
        {kDigest + " data\\skin.dat http://h/x", "", false},
        {kDigest + " WinInet.DLL http://h/x", "library the launcher loads", false},
        {kDigest + " netapi32.dll. http://h/x", "library the launcher loads", false},
        {kDigest + " plugins\\wininet.dll http://h/x", "", false},  // no directory below is searched
        // names Windows cannot hold or reads as another, as the launcher skips them
        {kDigest + " lib\\COM1.dll http://h/x", "device name", false},
        {kDigest + " sub./a.txt http://h/x", "ends with a dot", false},
        {kDigest + " lorvane.exe:x http://h/x", "colon", false},
        {kDigest + " a|b http://h/x", "does not allow", false},
        {kDigest + " PROGRA~1\\a.txt http://h/x", "short name", false},
        {kDigest + " a/" + std::string(214, 'p') + " http://h", "line longer than 255", false},
        {kDigest + " a/" + std::string(211, 'p') + " http://h", "", false},  // 255 bytes exactly
        {kDigest + " a.txt h/x", "", true},  // not an absolute URL: the download never opens
        {kDigest + " a.txt http://h:0/x", "", true},
        {kDigest + " a.txt http://h:65536/x", "", true},
        {kDigest + " a.txt http://h:65535/x", "", false},
        {kDigest + " a.txt HTTPS://[::1]:8443/x", "", false},
        {kDigest + " a.txt http://user@h/x", "", true},
        {kDigest + " a.txt http://h/tv/main.asp/files/x", "", true},
        {kDigest + " a.txt http://h/v1.2/files/x", "", false},
        {"D41D8CD98F00B204E9800998ECF8427E a.txt http://h/x", "", true},
        {"d41d8 a.txt http://h/x", "", true},
    };
    for (const auto& c : cases) {
        EntryVerdict verdict = JudgeEntryLine(c.line);
        // An empty fragment needs its own branch, because find("") succeeds in any string and
        // would let an unexpected skip reason pass.
        if (c.skipReason.empty()) {
            EXPECT_EQ(verdict.skipReason, "") << c.line;
            // Words after the URL are not among the tokens: the row with "trailing words" also
            // yields three.
            ASSERT_EQ(verdict.tokens.size(), 3u) << c.line;
        } else {
            EXPECT_NE(verdict.skipReason.find(c.skipReason), std::string::npos)
                << c.line << " -> " << verdict.skipReason;
        }
        // Checked for skipped lines too: none of them may carry a warning as well.
        EXPECT_EQ(!verdict.warning.empty(), c.warned) << c.line;
    }
}

}  // namespace
