// The update run end to end against a loopback server: manifest acceptance and walk, file refresh,
// zip payloads, the install, and what is refused.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/hostile_paths.h"
#include "support/loopback_server.h"
#include "update/install/file_refresh.h"
#include "update/update_run.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

using Route = LoopbackServer::Route;

// The spelling Manifest writes. Tests of the matching rules write their variants out by hand.
const char kListBegin[] = "[FILE_LIST_BEGIN]";
const char kListEnd[] = "[FILE_LIST_END]";

// The separator follows the last line too, so Manifest can append the end marker directly and
// still have it start a line of its own.
std::string Join(const std::vector<std::string>& lines, const std::string& separator) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + separator;
    }
    return text;
}

// Each test builds a manifest from Entry lines, hands it to Run and then inspects the launcher
// directory, the server's request log and the window's events. Building an Entry also registers
// its payload, so a request count of 0 means the run chose not to fetch, not that the payload was
// unavailable.
class UpdateRunTest : public ::testing::Test {
  protected:
    // Serves `body` at `path` and returns the URL of it.
    std::string Serve(const std::string& path, const std::string& body) {
        server.SetRoute(path, Route::Body(body));
        return server.Url(path);
    }
    // An entry line for `relative` whose payload `content` is served at `path`.
    std::string Entry(const std::string& content, const std::string& relative, const std::string& path) {
        // The digest is taken from the very bytes that are served, so the entry verifies as a
        // plain download. Zip tests compose the line themselves, because there the digest belongs
        // to the unpacked file and not to the served bytes.
        return Md5Text(content) + " " + relative + " " + Serve(path, content);
    }
    // A manifest whose list holds `lines`, CRLF-separated as the server writes it.
    static std::string Manifest(const std::vector<std::string>& lines) {
        // Some page text has to stand before `[HTML_END]`, since an answer that opens with the
        // marker is refused.
        return "<html><body>news</body></html>\r\n[HTML_END]\r\n" + std::string(kListBegin) + "\r\n" +
               Join(lines, "\r\n") + kListEnd + "\r\n";
    }

    void Run(const LauncherDir& launcher, const std::string& manifest) {
        // The route is registered without the query that the run's URL carries. Calling Run again
        // replaces the manifest, while payload routes set earlier stay in place.
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }

    // Counts over all the runs a test has made so far, because the request log is not cleared
    // between them. Loops that check counts therefore give each case its own URL.
    int Requested(const std::string& path) const {
        int count = 0;
        for (const auto& request : server.Requests()) {
            count += request.path == path;
        }
        return count;
    }

    // GoogleTest constructs a new fixture for each TEST_F, so no requests or events carry over
    // from one test to the next, only from one run to the next within a test.
    LoopbackServer server;
    RecordingWindow window;
    const UpdateRunSettings settings = QuickRunSettings();
};

// Acceptance depends on where the first `[HTML_END]` is found: offset 0 fails and offset 1, as in
// `x[HTML_END]`, passes. In the fourth case a later marker does not help, because the search stops
// at the one at offset 0.
TEST_F(UpdateRunTest, AcceptsTheAnswerOnlyWithTheEndMarkerAfterItsFirstCharacter) {
    struct Case {
        std::string page;
        bool accepted;
    };
    const Case cases[] = {
        {"[HTML_END]\r\n", false},
        {"x[HTML_END]\r\n", true},
        {"<html>\r\n[HTML_END]\r\n", true},
        {"[HTML_END]\r\n<html>[HTML_END]\r\n", false},  // only the first occurrence counts
        {"<html>not found</html>\r\n", false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        LauncherDir launcher;
        const std::string payload = "/accept/" + std::to_string(i++);
        // The list is valid in each case, so only the page text in front of it can decide the
        // outcome.
        const std::string manifest =
            c.page + kListBegin + "\r\n" + Entry("new", "a.txt", payload) + "\r\n" + kListEnd + "\r\n";
        Run(launcher, manifest);

        // Saving and walking go together: a refused answer is not written to disk, and its entries
        // are not fetched.
        EXPECT_EQ(launcher.Exists("data/main.htm"), c.accepted);
        EXPECT_EQ(launcher.Exists("a.txt"), c.accepted);
        EXPECT_EQ(Requested(payload), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
            EXPECT_EQ(launcher.Read("a.txt"), "new");
        }
    }
}

TEST_F(UpdateRunTest, AnEmptyAnswerIsNotSaved) {
    LauncherDir launcher;
    Run(launcher, "");
    EXPECT_TRUE(launcher.Exists("data"));
    EXPECT_FALSE(launcher.Exists("data/main.htm"));
}

// The start marker is matched without regard to case and may have text behind it. The end marker
// must be the exact line: lower case, a trailing blank or a leading blank each leave the list
// open, so entries two, three and four are still installed and only five lies outside.
TEST_F(UpdateRunTest, ListMarkersFollowTheirLetterCaseRules) {
    LauncherDir launcher;
    const std::string manifest = Join(
        {
            "x[HTML_END]",
            Entry("0", "before.txt", "/m/before"),  // ahead of the list: not an entry
            "[file_list_begin] anything may follow",
            Entry("1", "one.txt", "/m/one"),
            "[file_list_end]",
            Entry("2", "two.txt", "/m/two"),
            "[FILE_LIST_END] ",
            Entry("3", "three.txt", "/m/three"),
            " [FILE_LIST_END]",
            Entry("4", "four.txt", "/m/four"),
            kListEnd,
            Entry("5", "five.txt", "/m/five"),
        },
        "\r\n");
    Run(launcher, manifest);

    EXPECT_EQ(Requested("/m/before"), 0);
    EXPECT_EQ(launcher.Read("one.txt"), "1");
    EXPECT_EQ(launcher.Read("two.txt"), "2");
    EXPECT_EQ(launcher.Read("three.txt"), "3");
    EXPECT_EQ(launcher.Read("four.txt"), "4");
    EXPECT_EQ(Requested("/m/five"), 0);
    EXPECT_FALSE(launcher.Exists("five.txt"));
}

// The last entry ends at the end of the text instead of at a line break, and must still be read
// whole.
TEST_F(UpdateRunTest, AListWithoutEndMarkerRunsToTheEndOfTheText) {
    LauncherDir launcher;
    // No final line break either.
    Run(launcher, "x[HTML_END]\n[FILE_LIST_BEGIN]\n" + Entry("1", "one.txt", "/open/one") + "\n" +
                      Entry("2", "two.txt", "/open/two"));
    EXPECT_EQ(launcher.Read("one.txt"), "1");
    EXPECT_EQ(launcher.Read("two.txt"), "2");
}

// The start marker lacks its last two characters. Acceptance rests on `[HTML_END]` alone, so the
// answer is still saved, but without a list its entry line is not acted on.
TEST_F(UpdateRunTest, WithoutAListStartTheAnswerIsSavedAndNothingRefreshed) {
    LauncherDir launcher;
    const std::string manifest =
        "x[HTML_END]\r\n[FILE_LIST_BEGI\r\n" + Entry("1", "one.txt", "/nolist/one") + "\r\n";
    Run(launcher, manifest);
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
    EXPECT_EQ(Requested("/nolist/one"), 0);
}

TEST_F(UpdateRunTest, LineEndsAndBlankLinesGiveTheSameResult) {
    // Any run of CR and LF characters has to separate lines, in either order. Combinations such as
    // `\r\n\r\n` also produce blank lines, which must neither end the list nor count as entries.
    const std::string separators[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n", "\n\n\n", "\r\r\n\n"};
    int i = 0;
    for (const std::string& separator : separators) {
        SCOPED_TRACE(testing::PrintToString(separator));
        LauncherDir launcher;
        const std::string prefix = "/ends/" + std::to_string(i++) + "/";
        Run(launcher, Join({"x[HTML_END]", kListBegin, Entry("1", "one.txt", prefix + "one"),
                            Entry("2", "sub/two.txt", prefix + "two"), kListEnd,
                            Entry("3", "three.txt", prefix + "three")},
                           separator));
        EXPECT_EQ(launcher.Read("one.txt"), "1");
        EXPECT_EQ(launcher.Read("sub/two.txt"), "2");
        // The third entry stands behind the end marker, so a count of 0 shows that the marker was
        // recognised with this separator and not read as part of a neighbouring line.
        EXPECT_EQ(Requested(prefix + "three"), 0);
    }
}

// The spaced line parses because its digest token, two slashes and 32 digits, is 34 characters
// long and fits the limit of 51. It is therefore downloaded once, and then fails the comparison
// since no digest starts with slashes.
TEST_F(UpdateRunTest, CommentLinesAreSkippedOnlyWhenTheSlashesComeFirst) {
    LauncherDir launcher;
    Run(launcher, Manifest({
                      "//" + Entry("c", "comment.txt", "/c/comment"),
                      "// a remark",
                      // With a space first it is an entry line whose digest token is "//<digest>".
                      " //" + Entry("s", "spaced.txt", "/c/spaced"),
                      Entry("a", "after.txt", "/c/after"),
                  }));
    EXPECT_EQ(Requested("/c/comment"), 0);
    EXPECT_EQ(Requested("/c/spaced"), 1);
    EXPECT_FALSE(launcher.Exists("spaced.txt"));
    EXPECT_EQ(launcher.Read("after.txt"), "a");
}

// The file on disk is hashed first, and a match with the manifest's digest ends the entry there.
// Only the differing file goes on through downloading, installing and done.
TEST_F(UpdateRunTest, ACurrentFileCausesNoRequestAndNoStatusText) {
    LauncherDir launcher;
    launcher.Write("same.txt", "same");
    Run(launcher, Manifest({Entry("same", "same.txt", "/cur/same"), Entry("new", "new.txt", "/cur/new")}));

    EXPECT_EQ(Requested("/cur/same"), 0);
    EXPECT_EQ(launcher.Read("same.txt"), "same");
    EXPECT_EQ(launcher.Read("new.txt"), "new");
    // The current file is checked, and that is all the front end hears of it.
    EXPECT_EQ(window.FileReports(),
              std::vector<std::string>({"checking same.txt", "checking new.txt", "downloading new.txt",
                                        "installing new.txt", "done new.txt"}));
    EXPECT_TRUE(window.StatusTexts().empty());
}

// The manifest path mixes both separators on purpose, so on either platform at least one of them
// has to be converted.
TEST_F(UpdateRunTest, ReportsTheManifestPathThenTheDownloadProgress) {
    LauncherDir launcher;
    Run(launcher, Manifest({Entry("hello", "sub\\dir/x.txt", "/report/x")}));

    // The path is shown and used with the native separator, whichever the manifest wrote.
    EXPECT_EQ(launcher.Read("sub/dir/x.txt"), "hello");
    const std::string shown = kPathSeparator == '/' ? "sub/dir/x.txt" : "sub\\dir\\x.txt";
    // The whole event sequence is compared, order included. The totals are those of the payload:
    // `hello` has 5 bytes, so progress opens at 0/5 and finishes at 5/5 before the install is
    // reported.
    EXPECT_EQ(window.events,
              std::vector<std::string>({"file checking " + shown, "file downloading " + shown, "opening 0/5",
                                        "bytes 5/5", "file installing " + shown, "file done " + shown}));
}

// The target's directories are made before the download starts, so they remain when the server
// cannot be reached. Only the directories may remain: no target file and no temporary one.
TEST_F(UpdateRunTest, NestedDirectoriesAreCreatedEvenWhenTheDownloadFails) {
    LauncherDir launcher;
    UnservedSite unserved;
    Run(launcher, Manifest({Md5Text("x") + " deep/er/x.txt " + unserved.Url("/x")}));

    EXPECT_TRUE(fs::is_directory(launcher.Path("deep/er")));
    EXPECT_FALSE(launcher.Exists("deep/er/x.txt"));
    EXPECT_EQ(launcher.Leftovers(), std::vector<std::string>());
}

// Whether a payload is unpacked depends on the URL text and not on the bytes received, since the
// same archive is served in each case. The match is case-sensitive and need not be at the end:
// `a.zip?v=2` is unpacked, `a.ZIP` is not. Of the archive's two entries only the first is used.
TEST_F(UpdateRunTest, ZipDownloadsAreChosenByTheUrlAndVerifiedUnpacked) {
    const std::string content = "the unpacked file";
    const std::string archive = ZipArchive({{"payload.bin", content}, {"second.bin", "not this one"}});
    struct Case {
        std::string path;
        std::string expected;   // the expected digest's bytes
        std::string installed;  // empty: nothing installed
    };
    const Case cases[] = {
        {"/z/0/a.zip", content, content},
        {"/z/1/a.zip", archive, ""},  // the digest is the unpacked file's, not the archive's
        {"/z/2/a.ZIP", content, ""},  // upper case: a plain download, verified as it is
        {"/z/3/a.ZIP", archive, archive},
        {"/z/4/get?id=k4m", content, content},
        {"/z/5/get?id=K4M", archive, archive},
        {"/z/6/a.zip?v=2", content, content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LauncherDir launcher;
        launcher.Write("app/file.bin", "old");
        // The digest varies while the body does not. For `/z/1/a.zip` the line names the archive's
        // own digest, but the check is made on the unpacked content, so the old file stays. For
        // `/z/3/a.ZIP` the same digest matches, and the archive itself is installed.
        Run(launcher, Manifest({Md5Text(c.expected) + " app/file.bin " + Serve(c.path, archive)}));

        EXPECT_EQ(Requested(c.path), 1);
        // Each case starts with an old file in place, so a refused payload shows as `old` and not
        // as a missing file.
        EXPECT_EQ(launcher.Read("app/file.bin"), c.installed.empty() ? "old" : c.installed);
        EXPECT_EQ(launcher.Leftovers(), std::vector<std::string>());
    }
}

// Digests are compared as text, and the computed one is in lower case. An upper-case digest thus
// matches neither the file on disk, which causes the download, nor the downloaded file, which
// prevents the install; the second run repeats both.
TEST_F(UpdateRunTest, AnUpperCaseDigestDownloadsOnEveryRunAndNeverInstalls) {
    LauncherDir launcher;
    launcher.Write("a.txt", "old");
    const std::string manifest = Manifest({UpperCase(Md5Text("new")) + " a.txt " + Serve("/upper/a", "new")});
    Run(launcher, manifest);
    Run(launcher, manifest);
    EXPECT_EQ(Requested("/upper/a"), 2);
    EXPECT_EQ(launcher.Read("a.txt"), "old");
}

// The saved manifest is a valid one whose payload is being served, so a run that fell back on it
// would install a.txt. Only an answer fetched in this run may be walked.
TEST_F(UpdateRunTest, AFailedFetchLeavesTheOldSavedManifestUnprocessed) {
    const std::string old = Manifest({Entry("new", "a.txt", "/old/a")});
    const std::string failures[] = {"404", "unserved"};
    for (const std::string& failure : failures) {
        SCOPED_TRACE(failure);
        LauncherDir launcher;
        launcher.Write("data/main.htm", old);
        // Two kinds of failure: a server that answers with an error status, and one that does not
        // answer at all.
        if (failure == "404") {
            server.SetRoute("/tv/main.asp", Route::Body("<html>Not Found</html>", 404));
            RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
        } else {
            UnservedSite unserved;
            RunUpdateIn(launcher.base(), unserved.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
        }
        EXPECT_EQ(launcher.Read("data/main.htm"), old);
        EXPECT_EQ(Requested("/old/a"), 0);
        EXPECT_FALSE(launcher.Exists("a.txt"));
    }
}

TEST_F(UpdateRunTest, PathsThatWouldLeaveTheLauncherDirectoryAreSkipped) {
    // This first call only supplies the number of cases. The paths themselves are built inside the
    // loop, because they depend on the root of a LauncherDir that is created anew for each case.
    const size_t count = HostilePaths("/", "out.txt").size();
    for (size_t i = 0; i < count; ++i) {
        LauncherDir launcher;
        const std::string path = HostilePaths(launcher.root().path().string(), "out.txt")[i];
        SCOPED_TRACE(path);
        const std::string url = "/refused/" + std::to_string(i);
        Run(launcher, Manifest({Entry("escaped", path, url)}));

        EXPECT_EQ(Requested(url), 0);
        // Not even a `checking` report is sent, so the path is refused before the target is looked
        // at. The window is shared by all iterations, so an event from any earlier case would show
        // here too.
        EXPECT_TRUE(window.events.empty());
        // Nothing beside the launcher's directory, nothing in it but the saved manifest.
        std::vector<std::string> beside;
        for (const auto& item : fs::directory_iterator(launcher.root().path())) {
            beside.push_back(item.path().filename().string());
        }
        // The launcher's directory is the only thing in its root, so a file written one level up
        // would appear as a second name.
        EXPECT_EQ(beside, std::vector<std::string>({"launcher"}));
        EXPECT_EQ(launcher.FilesUnder(""), std::vector<std::string>({"data/main.htm", "data/update.lock"}));
    }
}

// One run per kind of name Windows cannot hold or reads as something else (util/windows_names.h):
// the entry is skipped before anything is read, fetched or written, on every platform.
TEST_F(UpdateRunTest, NamesWindowsCannotHoldOrReadsAsAnotherAreSkipped) {
    const std::string names[] = {
        // devices
        "COM1",
        "nul.txt",
        "sub/CONOUT$",
        // a trailing dot (a blank ends the token, so a trailing blank never reaches a name here)
        "readme.",
        "sub./x.txt",
        // a stream
        "lorvane.exe:x",
        // characters Windows refuses
        "why?",
        "a|b.txt",
        "bell\x07.txt",
        // short-name shapes
        "data/INSTAL~1.JOU",
        "PROGRA~1/x.txt",
    };
    int i = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LauncherDir launcher;
        const std::string url = "/windows-names/" + std::to_string(i++);
        // The ordinary entry comes second, so its arrival shows that a refused name costs only its
        // own line and the walk goes on.
        Run(launcher, Manifest({Entry("refused", name, url), Entry("plain", "plain.txt", url + "/plain")}));

        EXPECT_EQ(Requested(url), 0);
        EXPECT_EQ(launcher.FilesUnder(""),
                  std::vector<std::string>({"data/main.htm", "data/update.lock", "plain.txt"}));
    }
}

// A library the launcher loads, in its own directory, would be loaded into the launcher by a system
// that searches the program's directory first: such an entry is skipped; one below it is not.
TEST_F(UpdateRunTest, LibrariesTheLauncherLoadsAreNotPlacedBesideIt) {
    LauncherDir launcher;
    Run(launcher,
        Manifest({Entry("planted", "WININET.dll", "/dll/1"), Entry("planted", "netapi32.dll", "/dll/2"),
                  Entry("plug-in", "plugins/wininet.dll", "/dll/3")}));
    // Neither library is even requested. The one under plugins/ is installed although it shares a
    // library's name, so the rule depends on where the file would be placed as well as on what it
    // is called.
    EXPECT_EQ(Requested("/dll/1"), 0);
    EXPECT_EQ(Requested("/dll/2"), 0);
    EXPECT_EQ(launcher.FilesUnder(""),
              std::vector<std::string>({"data/main.htm", "data/update.lock", "plugins/wininet.dll"}));
}

// The first entry's name of a zip payload is judged by the same rule, before the entry is unpacked.
TEST_F(UpdateRunTest, ArchiveEntriesNamedWhatWindowsCannotHoldAreNotUnpacked) {
    // The manifest path, t.bin, is acceptable in each case, so only the name inside the archive
    // can cause the refusal. A trailing blank can occur here, as in `x.bin `, because this name is
    // not cut out of a line at blanks.
    const std::string names[] = {"COM1", "nul.txt", "x.bin ", "x.bin.", "t.bin:x", "x<y", "a\x01", "T~1.BIN"};
    int i = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        LauncherDir launcher;
        const std::string url = "/windows-names/" + std::to_string(i++) + ".zip";
        Run(launcher,
            Manifest({Md5Text("payload") + " t.bin " + Serve(url, ZipArchive({{name, "payload"}}))}));

        // The archive has to be downloaded before its entry name can be read, so one request is
        // expected here, unlike for a refused manifest path.
        EXPECT_EQ(Requested(url), 1);
        EXPECT_FALSE(launcher.Exists("t.bin"));
        EXPECT_EQ(launcher.Leftovers(), std::vector<std::string>());
    }
}

// A removal line is read through the same rule: what Windows would make of the name is never removed.
TEST_F(UpdateRunTest, RemovalLinesNamingWhatWindowsCannotHoldRemoveNothing) {
    // The two columns differ only where Windows would map one name to another: it drops the
    // trailing dot, so `sub./x.txt` would reach `sub/x.txt`. Elsewhere the name is taken
    // literally, and the file is created under exactly that name.
    const struct {
        std::string line;  // the removal line's path
        std::string file;  // the file it would reach on this platform
    } cases[] = {
#ifdef _WIN32
        {"sub./x.txt", "sub/x.txt"},
        {"OLD~1.DLL", "OLD~1.DLL"},
#else
        {"sub./x.txt", "sub./x.txt"},
        {"nul.txt", "nul.txt"},
        {"a:b", "a:b"},
        {"OLD~1.DLL", "OLD~1.DLL"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        LauncherDir launcher;
        launcher.Write(c.file, "dropped");
        // The line carries the digest of the file's real content, so a mismatch cannot be what
        // keeps the file; only the rule on names can.
        Run(launcher, Manifest({"//lorvane-remove " + Md5Text("dropped") + " " + c.line}));
        EXPECT_EQ(launcher.Read(c.file), "dropped");
    }
}

// Only a path component that is exactly `..` leads upwards. `a..b` and `..a` merely contain two
// dots, and `./z.txt` names z.txt in the launcher's directory itself.
TEST_F(UpdateRunTest, NamesThatOnlyLookLikeParentReferencesAreAccepted) {
    LauncherDir launcher;
    Run(launcher, Manifest({Entry("1", "a..b/x.txt", "/dots/1"), Entry("2", "..a/y.txt", "/dots/2"),
                            Entry("3", "./z.txt", "/dots/3")}));
    EXPECT_EQ(launcher.Read("a..b/x.txt"), "1");
    EXPECT_EQ(launcher.Read("..a/y.txt"), "2");
    EXPECT_EQ(launcher.Read("z.txt"), "3");
}

TEST_F(UpdateRunTest, OverlongLinesAndTokensAndShortLinesAreSkipped) {
    LauncherDir launcher;
    // A line of exactly `length` bytes whose path is padded to fit.
    auto lineOfLength = [&](size_t length, const std::string& content, const std::string& path) {
        const std::string url = Serve(path, content);
        const std::string head = Md5Text(content) + " fit/";
        // The digest's 32 characters and ` fit/` make 37, and `.txt ` adds 5, so a 255-byte line
        // leaves 213 bytes for padding and URL together. A URL longer than that would wrap the
        // unsigned subtraction around.
        const size_t pad = length - head.size() - std::string(".txt ").size() - url.size();
        return head + std::string(pad, 'p') + ".txt " + url;
    };
    const std::string fits = lineOfLength(255, "255", "/cap/255");
    const std::string tooLong = lineOfLength(256, "256", "/cap/256");
    // These guard the helper: one byte more or less would turn the limit test into a different
    // one, so the test stops here if the lengths are off.
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_EQ(tooLong.size(), 256u);

    // Good entries stand between and after the bad ones, so the test also shows that a skipped
    // line does not disturb its neighbours. The long digests are 32 characters plus 20 or 19,
    // which puts them at 52 and 51, one on each side of the token limit.
    Run(launcher, Manifest({
                      fits,
                      tooLong,
                      Md5Text("d") + std::string(20, 'f') + " digest52.txt " + Serve("/cap/d52", "d"),
                      Md5Text("e") + std::string(19, 'f') + " digest51.txt " + Serve("/cap/d51", "e"),
                      Entry("first", "first.txt", "/cap/first"),
                      Md5Text("first") + " second.txt",  // two tokens: the first line's URL is not reused
                      "lonely",
                      Entry("last", "last.txt", "/cap/last"),
                  }));

    EXPECT_EQ(Requested("/cap/255"), 1);
    // The padded names are not spelled out here; one file under fit/ means that the 255-byte line
    // was installed and the 256-byte one was not cut down to a usable entry.
    EXPECT_EQ(launcher.FilesUnder("fit").size(), 1u);
    EXPECT_EQ(Requested("/cap/256"), 0);
    EXPECT_EQ(Requested("/cap/d52"), 0);
    EXPECT_EQ(Requested("/cap/d51"), 1);  // fits its buffer, then fails the comparison
    EXPECT_FALSE(launcher.Exists("digest51.txt"));
    EXPECT_EQ(Requested("/cap/first"), 1);
    EXPECT_EQ(launcher.Read("first.txt"), "first");
    EXPECT_FALSE(launcher.Exists("second.txt"));
    EXPECT_EQ(launcher.Read("last.txt"), "last");
}

// Covers both outcomes for an entry: the staging file beside current.txt must go although that
// file needs no update, and the one beside old.txt must not hinder the new install.
TEST_F(UpdateRunTest, LeftoversOfAKilledRunAreRemoved) {
    LauncherDir launcher;
    launcher.Write("current.txt", "current");
    launcher.Write(std::string("current.txt") + kStagingSuffix, "half an install");
    launcher.Write("old.txt", "old");
    launcher.Write(std::string("old.txt") + kStagingSuffix, "half an install");
    launcher.Write("data/data_tmp.dat", "half a download");
    // A zip payload and the file being unpacked from it, under the entry's own name, read-only.
    launcher.Write("data/unpack_tmp/data_tmp.dat", "half an archive");
    launcher.Write("data/unpack_tmp/payload.bin", "half an unpacked file");
    // Windows by default refuses to delete a read-only file, so this one stays behind there unless
    // the cleanup deals with the attribute first.
    fs::permissions(launcher.Path("data/unpack_tmp/payload.bin"), fs::perms::owner_read);
    Run(launcher, Manifest({Entry("current", "current.txt", "/killed/current"),
                            Entry("new", "old.txt", "/killed/old")}));

    // An exact listing, so a remnant under data/unpack_tmp or a staging file would make it fail.
    // data/update.lock is expected to remain after a run.
    EXPECT_EQ(launcher.FilesUnder(""),
              std::vector<std::string>({"current.txt", "data/main.htm", "data/update.lock", "old.txt"}));
    EXPECT_EQ(launcher.Read("current.txt"), "current");
    EXPECT_EQ(launcher.Read("old.txt"), "new");
    EXPECT_EQ(Requested("/killed/current"), 0);
}

TEST_F(UpdateRunTest, TheOldFileStaysWhenTheNewOneCannotBePlaced) {
    LauncherDir launcher;
    launcher.Write("locked.txt", "old");
    // Something that is not a file occupies the staging name, so the install cannot be prepared.
    launcher.Write(std::string("locked.txt") + kStagingSuffix + "/inside", "x");
    Run(launcher, Manifest({Entry("new", "locked.txt", "/place/locked")}));

    // The payload was fetched, so the failure lies in the install step, and the old file must not
    // have been touched by then.
    EXPECT_EQ(Requested("/place/locked"), 1);
    EXPECT_EQ(launcher.Read("locked.txt"), "old");
    // The obstacle is the test's own; the run leaves nothing besides it.
    EXPECT_EQ(launcher.Leftovers(),
              std::vector<std::string>({std::string("locked.txt") + kStagingSuffix + "/inside"}));
}

// A download passes through temporary files, and each way out of the process has to remove them:
// success, an error answer, no connection, a wrong digest and an archive that cannot be unpacked.
TEST_F(UpdateRunTest, TemporaryAndUnpackedFilesAreRemovedInEveryOutcome) {
    const std::string content = "payload";
    const std::string archive = ZipArchive({{"unpacked.bin", content}});
    UnservedSite unserved;
    struct Case {
        std::string name;
        std::string line;
        bool installed;
    };
    // In `zip, not an archive` the served bytes are the payload itself and match the digest, yet
    // nothing is installed: a payload that fails to unpack is not tried as a plain file. The
    // truncated archive loses its second half, and with it the central directory that a zip keeps
    // at its end.
    const Case cases[] = {
        {"plain, installed", Entry(content, "t.bin", "/tmp/plain"), true},
        {"plain, error page", Md5Text(content) + " t.bin " + server.Url("/tmp/missing"), false},
        {"plain, no server", Md5Text(content) + " t.bin " + unserved.Url("/x"), false},
        {"zip, installed", Md5Text(content) + " t.bin " + Serve("/tmp/a.zip", archive), true},
        {"zip, wrong digest", Md5Text("other") + " t.bin " + Serve("/tmp/b.zip", archive), false},
        {"zip, not an archive", Md5Text(content) + " t.bin " + Serve("/tmp/c.zip", content), false},
        {"zip, truncated archive",
         Md5Text(content) + " t.bin " + Serve("/tmp/d.zip", archive.substr(0, archive.size() / 2)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        Run(launcher, Manifest({c.line}));
        EXPECT_EQ(launcher.Exists("t.bin"), c.installed);
        EXPECT_EQ(launcher.Leftovers(), std::vector<std::string>());
    }
}

// Each archive entry bears the name of a file that already lives in data/. The name inside the
// archive must not decide where the content ends up; only the manifest's path does.
TEST_F(UpdateRunTest, AnArchiveEntryNamedLikeAFileInDataOverwritesNothing) {
    LauncherDir launcher;
    launcher.Write("data/skin.dat", "old skin");
    launcher.Write("data/keep.dat", "kept");
    const std::string manifest = Manifest({
        Md5Text("new skin") + " data/skin.dat " +
            Serve("/names/skin.zip", ZipArchive({{"skin.dat", "new skin"}})),
        Md5Text("x") + " x.txt " + Serve("/names/main.zip", ZipArchive({{"main.htm", "x"}})),
        Md5Text("y") + " y.txt " + Serve("/names/keep.zip", ZipArchive({{"keep.dat", "y"}})),
    });
    Run(launcher, manifest);

    // skin.dat changes because the manifest names it as a target. The contents of `main.htm` and
    // `keep.dat` go to x.txt and y.txt, and the files of those names in data/ stay as they were.
    EXPECT_EQ(launcher.Read("data/skin.dat"), "new skin");
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
    EXPECT_EQ(launcher.Read("data/keep.dat"), "kept");
    EXPECT_EQ(launcher.Read("x.txt"), "x");
    EXPECT_EQ(launcher.Read("y.txt"), "y");
}

TEST_F(UpdateRunTest, AFailedExtractionTouchesNoFileNamedByTheUrl) {
    LauncherDir launcher;
    const std::string url = Serve("/u.zip", "not an archive");
    // The URL read as a path relative to the launcher's directory (the current directory of a run).
    const std::string namedByUrl = "http:/127.0.0.1:" + std::to_string(server.Port()) + "/u.zip";
    launcher.Write(namedByUrl, "local file");
    launcher.Write("target.txt", "old");

    const fs::path previous = fs::current_path();
    // A relative path resolves against the current directory, so the decoy can only be reached by
    // mistake if the run starts from here.
    fs::current_path(launcher.base());
    // The expected digest is the decoy's. If a failed extraction went on with the URL as a file
    // name, the decoy would pass the check and replace target.txt, which the two reads below would
    // show.
    Run(launcher, Manifest({Md5Text("local file") + " target.txt " + url}));
    // The current directory belongs to the whole process, so it is put back before the checks and
    // before any later test runs.
    fs::current_path(previous);

    EXPECT_EQ(launcher.Read(namedByUrl), "local file");
    EXPECT_EQ(launcher.Read("target.txt"), "old");
}

}  // namespace
