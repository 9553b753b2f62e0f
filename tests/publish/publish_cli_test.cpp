// lorvane-publish run as a maker runs it, in a temporary directory.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "util/md5_digest.h"
#include "zip/first_entry_extraction.h"

namespace fs = std::filesystem;

namespace {

// Drives the lorvane-publish executable as a separate process and judges it by exit code, printed
// text and the files it leaves behind. A typical test writes a small tree under release/, has
// PublishTest::Build add the positional arguments and the base URL, and then compares the manifest
// and payload files with values worked out from the source files through DigestOf. Other tests
// call RunTool directly, because the command line itself or the working directory is what they
// vary. Three exit codes matter throughout: 0 for success, 1 for a refusal or problems found, 2
// for a bad command line or a manifest that check cannot read. Order counts inside a test, since a
// later build into the same output directory sees the history, payloads and manifest of the
// earlier ones.
ShellOutcome RunTool(const std::vector<std::string>& args, const std::string& workingDir = "") {
    return RunProgram(LORVANE_PUBLISH_EXE, args, workingDir);
}

// Where a test needs a payload's expected name, it hashes the source file in release/ with this,
// so the expectation does not come from the tool's own output. The buffer starts as an empty
// string and has ample room for the 32 hex digits and the terminator.
std::string DigestOf(const std::string& path) {
    CMd5Digest md5;
    char text[52] = "";
    md5.DigestFile(path.c_str(), text);
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// It has no trailing slash: expected URLs are formed by appending "/files/" and the digest, and
// the 287-byte case in the refusal table depends on its length of 26 characters.
const std::string kBase = "http://127.0.0.1:8000/site";

// The helpers hold no state of their own; each works out its path from the fixture's temporary
// directory. None of them creates release/ or out/: a test makes the first by writing files below
// it, and the second is left for the tool to create.
class PublishTest : public TempDirTest {
  protected:
    std::string Release() const { return dir.Path("release"); }
    std::string Out() const { return dir.Path("out"); }
    // Reads the place the manifest goes when no --update-path is given. A test that passes another
    // update path has to read the file itself.
    std::string Manifest() const { return dir.ReadFile("out/tv/main.asp"); }
    // The extra arguments land after the complete standard command line, so a caller can add
    // options but cannot leave out a required argument. The exit code is handed back unchecked;
    // the caller must assert it before trusting the output tree.
    ShellOutcome Build(std::vector<std::string> extra = {}) const {
        std::vector<std::string> args = {"build", Release(), Out(), "--base-url", kBase};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }
};

// The four files cover the distinct payload cases: plain text, one chosen for zipping, one of zero
// bytes two directories down, and one with a name outside ASCII.
TEST_F(PublishTest, BuildWritesContentAddressedPayloadsAndTheManifestLast) {
    dir.WriteFile("release/app.txt", "application text\n");
    dir.WriteFile("release/bin/lib.dll", std::string(5000, 'L'));
    dir.WriteFile("release/res/deep/empty.dat", "");
    dir.WriteFile("release/res/\xe5\x9b\xbe.png", "picture");  // a non-ASCII (UTF-8) name

    // The pattern has no directory part and still selects bin/lib.dll, so it is matched against
    // the file name and not the whole relative path. The other three files stay unzipped.
    ShellOutcome outcome = Build({"--zip", "*.dll"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "published 4 files")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "1 zipped")) << outcome.output;
    // The child's output is captured, not shown on a terminal, and a carriage return in it would
    // mean a progress line had been redrawn.
    EXPECT_FALSE(Contains(outcome.output, "\r")) << "no progress bar off a terminal";

    const std::string app = DigestOf(dir.Path("release/app.txt"));
    const std::string lib = DigestOf(dir.Path("release/bin/lib.dll"));
    const std::string empty = DigestOf(dir.Path("release/res/deep/empty.dat"));
    const std::string picture = DigestOf(dir.Path("release/res/\xe5\x9b\xbe.png"));
    // Every entry says how large its file is, and a zip payload how large the archive is.
    const std::string zipSize = std::to_string(fs::file_size(dir.Path("out/files/" + lib + ".zip")));
    // Entries are expected in path order, with backslashes between directories and CRLF line ends.
    // A zip payload is still named by the digest of the unpacked file: size= gives the 5000 bytes
    // of lib.dll, zsize= the archive. The 17 for app.txt is "application text" plus its newline.
    const std::string expectedList =
        "[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + app + " app.txt " + kBase + "/files/" + app + " size=17\r\n" +
        lib + " bin\\lib.dll " + kBase + "/files/" + lib + ".zip size=5000 zsize=" + zipSize + "\r\n" +
        empty + " res\\deep\\empty.dat " + kBase + "/files/" + empty + " size=0\r\n" + picture +
        " res\\\xe5\x9b\xbe.png " + kBase + "/files/" + picture + " size=7\r\n[FILE_LIST_END]\r\n";
    std::string manifest = Manifest();
    ASSERT_TRUE(Contains(manifest, expectedList)) << manifest;
    // With no --page option the tool supplies a page of its own, and position 0 shows that nothing
    // comes before it.
    EXPECT_EQ(manifest.find("<!DOCTYPE html>"), 0u);
    // Measures from the line break before [HTML_END] to the end of the file. That must be the
    // expected list plus the two bytes of that CRLF, which proves that nothing follows
    // [FILE_LIST_END].
    EXPECT_EQ(manifest.size() - manifest.find("\r\n[HTML_END]"), expectedList.size() + 2);

    EXPECT_EQ(dir.ReadFile("out/files/" + app), "application text\n");
    EXPECT_EQ(dir.ReadFile("out/files/" + picture), "picture");
    EXPECT_TRUE(dir.Exists("out/files/" + empty));
    std::string unpacked;
    // The archive is named by digest, but its entry carries the plain file name, so unpacking
    // yields lib.dll beside the archive with neither the digest nor the bin directory in the path.
    ASSERT_EQ(ExtractFirstEntry(dir.Path("out/files/" + lib + ".zip"), unpacked), 0);
    EXPECT_EQ(unpacked, dir.Path("out/files/lib.dll"));
    EXPECT_EQ(dir.ReadFile("out/files/lib.dll"), std::string(5000, 'L'));
    // The unpacked copy is this test's by-product and not a payload, so it goes before the output
    // tree is walked.
    fs::remove(unpacked);

    // Looks through the whole output tree, as a leftover temporary file could lie next to a
    // payload or next to the manifest.
    for (const auto& entry : fs::recursive_directory_iterator(Out())) {
        EXPECT_FALSE(Contains(entry.path().string(), ".partial")) << entry.path();
    }
    // Closes the loop: the tool's own reader must take all four entries its writer produced, the
    // zero-byte file and the non-ASCII name included.
    ShellOutcome check = RunTool({"check", dir.Path("out/tv/main.asp")});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_TRUE(Contains(check.output, "4 entries taken, 0 skipped, 0 never installed")) << check.output;
}

TEST_F(PublishTest, ANewReleaseKeepsThePayloadsThePreviousManifestNames) {
    dir.WriteFile("release/a.txt", "version 1");
    dir.WriteFile("release/b.txt", "unchanged");
    ASSERT_EQ(Build().exitCode, 0);
    // The digest has to be taken now, because the next write replaces the only source file it can
    // be computed from.
    const std::string old = DigestOf(dir.Path("release/a.txt"));

    dir.WriteFile("release/a.txt", "version 2");
    ShellOutcome outcome = Build();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    // b.txt keeps its content and therefore its digest, so its payload is already in out/files and
    // only the new a.txt counts.
    EXPECT_TRUE(Contains(outcome.output, "1 new payloads")) << outcome.output;
    EXPECT_EQ(dir.ReadFile("out/files/" + old), "version 1");
    EXPECT_EQ(dir.ReadFile("out/files/" + DigestOf(dir.Path("release/a.txt"))), "version 2");
    // The old payload stays on disk but is no longer listed: keeping a file for the previous
    // manifest does not keep it in the new one.
    EXPECT_FALSE(Contains(Manifest(), old));
}

// The two scripts have identical content, so they share one digest and one payload URL. The mode
// therefore belongs to the manifest line and not to the payload, and the checks must tell the
// lines apart by mode or by file name.
TEST_F(PublishTest, ExecutableFilesCarryTheirMode) {
    dir.WriteFile("release/run.sh", "#!/bin/sh\n");
    dir.WriteFile("release/group.sh", "#!/bin/sh\n");
    dir.WriteFile("release/data.txt", "data");
    // Modes are set with chmod after writing because chmod is not subject to the umask, so the
    // expected digits do not depend on the environment running the test.
    chmod(dir.Path("release/run.sh").c_str(), 0755);
    chmod(dir.Path("release/group.sh").c_str(), 04710);  // set-user-ID is not published
    chmod(dir.Path("release/data.txt").c_str(), 0600);
    ASSERT_EQ(Build().exitCode, 0);

    const std::string manifest = Manifest();
    EXPECT_TRUE(
        Contains(manifest, "/files/" + DigestOf(dir.Path("release/run.sh")) + " mode=755 size=10\r\n"))
        << manifest;
    EXPECT_TRUE(Contains(manifest, " group.sh " + kBase + "/files/" + DigestOf(dir.Path("release/group.sh")) +
                                       " mode=710 size=10\r\n"))
        << manifest;
    // The digest is followed directly by the size, so a file without execute bits gets no mode
    // field, even though its 0600 is an unusual mode.
    EXPECT_TRUE(Contains(manifest, "/files/" + DigestOf(dir.Path("release/data.txt")) + " size=4\r\n"))
        << manifest;
    ShellOutcome check = RunTool({"check", dir.Path("out/tv/main.asp")});
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Three builds into one output directory make three releases: the plug-in appears, changes, and is
// gone. The removal lines of the third can only come from what the earlier builds recorded, since
// release/ no longer holds the file.
TEST_F(PublishTest, TheHistoryInTheOutputDirectoryGivesRemovalLines) {
    dir.WriteFile("release/app.txt", "app 1");
    dir.WriteFile("release/plugins/old.dll", "plug-in 1");
    ASSERT_EQ(Build().exitCode, 0);
    // Each plug-in digest is taken before the next step overwrites or deletes the file.
    const std::string plugin1 = DigestOf(dir.Path("release/plugins/old.dll"));
    dir.WriteFile("release/plugins/old.dll", "plug-in 2");
    // Zipping changes the payload's name in the history to the digest plus ".zip", but the removal
    // line still carries the digest of the unpacked file.
    ASSERT_EQ(Build({"--zip", "*.dll"}).exitCode, 0);
    const std::string plugin2 = DigestOf(dir.Path("release/plugins/old.dll"));
    fs::remove_all(dir.path() / "release" / "plugins");
    ASSERT_EQ(Build().exitCode, 0);

    const std::string app = DigestOf(dir.Path("release/app.txt"));
    // One line per digest the plug-in was ever published with, in digest order.
    const std::string expectedList = "[FILE_LIST_BEGIN]\r\n" + app + " app.txt " + kBase + "/files/" + app +
                                     " size=5\r\n//lorvane-remove " + std::min(plugin1, plugin2) +
                                     " plugins\\old.dll\r\n//lorvane-remove " + std::max(plugin1, plugin2) +
                                     " plugins\\old.dll\r\n[FILE_LIST_END]\r\n";
    EXPECT_TRUE(Contains(Manifest(), expectedList)) << Manifest();
    // A file line holds the file's digest, the payload's name and the path. Paths use forward
    // slashes here, while the manifest uses backslashes. The third release lists only app.txt: a
    // removal is worked out from the earlier releases and not stored as such.
    EXPECT_EQ(dir.ReadFile("out/publish-history.txt"),
              "lorvane-publish history 1\n"
              "release 1\nfile " +
                  app + " " + app + " app.txt\nfile " + plugin1 + " " + plugin1 +
                  " plugins/old.dll\n"
                  "release 2\nfile " +
                  app + " " + app + " app.txt\nfile " + plugin2 + " " + plugin2 +
                  ".zip plugins/old.dll\n"
                  "release 3\nfile " +
                  app + " " + app +
                  " app.txt\n"
                  "end\n");
    // Removal lines sit between the list markers, so this shows that check accepts a list
    // containing them.
    ShellOutcome check = RunTool({"check", dir.Path("out/tv/main.asp")});
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // Without the history the dropped plug-in is forgotten.
    fs::remove(dir.path() / "out" / "publish-history.txt");
    // The manifest with the removal lines is still in place at this point, so their absence
    // afterwards shows that they are rebuilt from the history and not carried over from the last
    // manifest.
    ASSERT_EQ(Build().exitCode, 0);
    EXPECT_FALSE(Contains(Manifest(), "//lorvane-remove")) << Manifest();
}

TEST_F(PublishTest, AHistoryItCannotReadStopsTheBuildBeforeAnythingIsWritten) {
    dir.WriteFile("release/a.txt", "a");
    // Writing the history creates out/ itself, which is why the checks below look for tv and files
    // and not for the output directory.
    dir.WriteFile("out/publish-history.txt", "lorvane-publish history 7\nend\n");
    ShellOutcome outcome = Build();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "publish-history.txt: line 1: history format \"7\""))
        << outcome.output;
    EXPECT_FALSE(dir.Exists("out/tv"));
    EXPECT_FALSE(dir.Exists("out/files"));
    // The file must come through byte for byte: a history the tool cannot read is neither replaced
    // nor started afresh.
    EXPECT_EQ(dir.ReadFile("out/publish-history.txt"), "lorvane-publish history 7\nend\n");
}

TEST_F(PublishTest, TheMakersPageGoesInFront) {
    dir.WriteFile("release/a.txt", "a");
    dir.WriteFile("page.html", "<html><body>News: version 2</body></html>");
    ASSERT_EQ(Build({"--page", dir.Path("page.html")}).exitCode, 0);
    // The page has no line break at its end, so the tool must add the CRLF that puts [HTML_END] on
    // a line of its own.
    EXPECT_EQ(Manifest().find("<html><body>News: version 2</body></html>\r\n[HTML_END]\r\n"), 0u);

    dir.WriteFile("empty.html", "");
    ASSERT_EQ(Build({"--page", dir.Path("empty.html")}).exitCode, 0);
    // With an empty page the added CRLF is all that precedes the marker, which therefore starts at
    // offset 2.
    EXPECT_EQ(Manifest().find("\r\n[HTML_END]"), 0u) << "the marker stays off the first character";
}

// The link targets are relative to the directory holding the link, so both stay inside release/.
// One source file must then be listed under three paths, and the spaces around each searched name
// make it match a whole field and not the tail of another path.
TEST_F(PublishTest, LinksInsideTheReleaseAreFollowedOnRequest) {
    dir.WriteFile("release/real/a.txt", "a");
    fs::create_directory_symlink("real", dir.path() / "release" / "alias");
    fs::create_symlink("real/a.txt", dir.path() / "release" / "b.txt");
    ShellOutcome outcome = Build({"--follow-symlinks"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    std::string manifest = Manifest();
    EXPECT_TRUE(Contains(manifest, " alias\\a.txt ")) << manifest;
    EXPECT_TRUE(Contains(manifest, " b.txt ")) << manifest;
    EXPECT_TRUE(Contains(manifest, " real\\a.txt ")) << manifest;
}

// Each row puts one unacceptable thing into an otherwise acceptable release, so the expected
// message identifies the rule that refused it. The rows run through one loop that also checks that
// nothing was written.
TEST_F(PublishTest, RefusesWhatTheLauncherCannotTakeAndWritesNothing) {
    using Setup = std::function<void(const TempDir&)>;
    // Three of these and two slashes give a path of 362 bytes. One of them, a slash and 60 more
    // give 181, which passes the path limit, but the manifest line does not: 32 for the digest, 1,
    // 181, 1, 65 for the URL and 7 for " size=1" make 287.
    const std::string longName(120, 'n');
    const struct {
        const char* what;
        // Runs after release/ has been created and before the tool starts. Rows that use the long
        // name capture it by reference, which holds because the loop runs within the same
        // function.
        Setup setup;
        // Appended to the command line, except for two placeholders that the loop replaces because
        // the temporary directory is not known when the table is built: "PAGE" becomes the path of
        // page.html, and "--out" moves the output directory.
        std::vector<std::string> extra;
        // Only a part of the output is compared, so a row may give just enough text to single out
        // its rule.
        std::string message;
    } cases[] = {
        {"blank",
         [](const TempDir& d) { d.WriteFile("release/a b.txt", "x"); },
         {},
         "a b.txt: name contains white"},
        {"tab",
         [](const TempDir& d) { d.WriteFile("release/dir\tx/a.txt", "x"); },
         {},
         "name contains white space"},
        {"newline",
         [](const TempDir& d) { d.WriteFile("release/a\nb", "x"); },
         {},
         "name contains white space"},
        {"dots", [](const TempDir& d) { d.WriteFile("release/.../a", "x"); }, {}, "Windows reads as one"},
        {"backslash", [](const TempDir& d) { d.WriteFile("release/a\\b", "x"); }, {}, "backslash"},
        {"colon", [](const TempDir& d) { d.WriteFile("release/c:x", "x"); }, {}, "colon"},
        {"device name",
         [](const TempDir& d) { d.WriteFile("release/CON", "x"); },
         {},
         "device name on Windows"},
        {"device name with extensions",
         [](const TempDir& d) { d.WriteFile("release/lib/nul.tar.gz", "x"); },
         {},
         "lib/nul.tar.gz: name is a device name"},
        {"numbered device directory",
         [](const TempDir& d) { d.WriteFile("release/Com7/a.txt", "x"); },
         {},
         "Com7: name is a device name"},
        {"console device",
         [](const TempDir& d) { d.WriteFile("release/conout$.log", "x"); },
         {},
         "conout$.log: name is a device name"},
        {"superscript device",
         [](const TempDir& d) { d.WriteFile("release/COM\xC2\xB9.txt", "x"); },
         {},
         "name is a device name"},
        {"trailing dot",
         [](const TempDir& d) { d.WriteFile("release/readme.", "x"); },
         {},
         "ends with a dot"},
        {"trailing dot in a directory",
         [](const TempDir& d) { d.WriteFile("release/sub./a.txt", "x"); },
         {},
         "sub.: name ends with a dot"},
        {"stream",
         [](const TempDir& d) { d.WriteFile("release/lorvane.exe:x", "x"); },
         {},
         "lorvane.exe:x: name contains a colon"},
        {"short-name shape",
         [](const TempDir& d) { d.WriteFile("release/data2/INSTAL~1.JOU", "x"); },
         {},
         "data2/INSTAL~1.JOU: name has the shape of a Windows short name"},
        {"trailing space", [](const TempDir& d) { d.WriteFile("release/readme ", "x"); }, {}, "white space"},
        {"less than",
         [](const TempDir& d) { d.WriteFile("release/a<b", "x"); },
         {},
         "Windows does not allow"},
        {"greater than",
         [](const TempDir& d) { d.WriteFile("release/a>b", "x"); },
         {},
         "Windows does not allow"},
        {"quote", [](const TempDir& d) { d.WriteFile("release/a\"b", "x"); }, {}, "Windows does not allow"},
        {"bar", [](const TempDir& d) { d.WriteFile("release/a|b", "x"); }, {}, "Windows does not allow"},
        {"question mark",
         [](const TempDir& d) { d.WriteFile("release/why?", "x"); },
         {},
         "Windows does not allow"},
        {"star", [](const TempDir& d) { d.WriteFile("release/*.txt", "x"); }, {}, "Windows does not allow"},
        {"control character",
         [](const TempDir& d) { d.WriteFile("release/bell\x07.txt", "x"); },
         {},
         "control character"},
        {"delete character",
         [](const TempDir& d) { d.WriteFile("release/del\x7f", "x"); },
         {},
         "control character"},
        {"path over 255 bytes",
         [&](const TempDir& d) { d.WriteFile("release/" + longName + "/" + longName + "/" + longName, "x"); },
         {},
         "path is 362 bytes; the launcher takes at most 255"},
        {"line over 255 bytes",
         [&](const TempDir& d) { d.WriteFile("release/" + longName + "/" + longName.substr(0, 60), "x"); },
         {},
         "manifest line would be 287 bytes; the launcher takes at most 255"},  // " size=1" included
        {"URL over 255 bytes",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "http://h/" + std::string(220, 'u')},
         "URL would be 268 bytes"},
        {"link",
         [](const TempDir& d) { fs::create_symlink("/etc/hostname", d.path() / "release" / "h"); },
         {},
         "h: is a symbolic link"},
        {"link outside",
         [](const TempDir& d) {
             d.WriteFile("outside/secret", "s");
             // The target resolves from release/ to the existing file outside/secret, so the row
             // tests where a link leads and not whether it leads anywhere.
             fs::create_symlink("../outside/secret", d.path() / "release" / "s");
         },
         {"--follow-symlinks"},
         "s: is a symbolic link that leads outside the release directory"},
        {"link loop",
         [](const TempDir& d) {
             d.WriteFile("release/sub/a", "x");
             // The link points from release/sub back to release, so following it would walk
             // sub/up/sub/up without end.
             fs::create_directory_symlink("..", d.path() / "release" / "sub" / "up");
         },
         {"--follow-symlinks"},
         "sub/up: is a symbolic link into one of its own parent directories"},
        {"dangling link",
         [](const TempDir& d) { fs::create_symlink("nowhere", d.path() / "release" / "n"); },
         {"--follow-symlinks"},
         "n: is a symbolic link that leads nowhere"},
        {"fifo",
         [](const TempDir& d) { mkfifo(d.Path("release/pipe").c_str(), 0600); },
         {},
         "not a regular file"},
        {"letter case",
         [](const TempDir& d) {
             // Needs a case-sensitive file system here: the two names must be separate files for
             // the tool to find the clash they would cause on Windows.
             d.WriteFile("release/Read.me", "1");
             d.WriteFile("release/read.ME", "2");
         },
         {},
         "only in letter case"},
        {"zip marker in the base URL",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "http://k4m.example/"},
         "contains \".zip\" or \"k4m\""},
        {"not an HTTP URL",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "ftp://h/"},
         "must begin with http:// or https://"},
        {"query in the base URL",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "http://h/get?x=1"},
         "must not carry a query"},
        {"port out of range",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "http://127.0.0.1:192310/site"},
         "the port must be a number from 1 to 65535"},
        {"the manifest's page as the base URL",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "http://h/pebblepad/tv/main.asp"},
         "ends in \"main.asp\", a page"},
        {"no host",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--base-url", "https:///site"},
         "has no host"},
        {"list start in the page",
         [](const TempDir& d) {
             d.WriteFile("release/a", "x");
             // The marker stands at the start of a line and in mixed case, so the row covers a
             // comparison that ignores letter case as well as the position.
             d.WriteFile("page.html", "<p>\n[File_List_Begin]\n</p>");
         },
         {"--page", "PAGE"},
         "begins with [FILE_LIST_BEGIN]"},
        {"output inside the release",
         [](const TempDir& d) { d.WriteFile("release/a", "x"); },
         {"--out", "INSIDE"},
         "must not lie inside one another"},
        {"no release",
         [](const TempDir& d) { fs::remove_all(d.path() / "release"); },
         {},
         "not a readable directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each row, in place of the fixture's, keeps one row's bad name from
        // causing the next row's refusal.
        TempDir d;
        // Several rows create a link or a pipe directly in release/, and those calls do not create
        // a missing parent directory. The row about a missing release removes it again.
        fs::create_directories(d.path() / "release");
        c.setup(d);
        std::string out = d.Path("out");
        std::vector<std::string> args = {"build", d.Path("release"), out, "--base-url", kBase};
        for (size_t i = 0; i < c.extra.size(); ++i) {
            // This is the table's own marker and never reaches the tool. It replaces the
            // positional output directory, and the extra increment skips the "INSIDE" that
            // follows. The variable out changes along with it so that the checks below look in the
            // right place.
            if (c.extra[i] == "--out") {
                out = d.Path("release/site");
                args[2] = out;
                ++i;
            } else if (c.extra[i] == "PAGE") {
                args.push_back(d.Path("page.html"));
            } else {
                // A row's own --base-url follows the standard one already in the list, and the
                // expected messages rely on the later value being used.
                args.push_back(c.extra[i]);
            }
        }
        ShellOutcome outcome = RunTool(args);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, c.message)) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "nothing published")) << outcome.output;
        EXPECT_FALSE(Contains(outcome.output, "Sanitizer"))
            << "a refusal is exit code 1, and so is a sanitizer's report";
        // Looks for the two subdirectories and not for the output directory, matching what a build
        // would put there: the manifest below tv, the payloads below files.
        EXPECT_FALSE(fs::exists(fs::path(out) / "tv")) << "nothing at all is written";
        EXPECT_FALSE(fs::exists(fs::path(out) / "files"));
    }
}

// Run from inside the release with relative paths, as a maker types it: refused every time, not only
// once OUT_DIR exists.
TEST_F(PublishTest, AnOutputDirectoryInsideTheReleaseIsRefusedEveryTime) {
    dir.WriteFile("release/a", "x");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // "." and "site" only turn out to be nested once they are resolved against the working
        // directory; compared as text, neither contains the other.
        ShellOutcome outcome = RunTool({"build", ".", "site", "--base-url", kBase}, Release());
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "must not lie inside one another")) << outcome.output;
        EXPECT_FALSE(fs::exists(dir.path() / "release" / "site" / "tv"));
        // Done after the checks, so the first round meets a missing directory and the second an
        // existing empty one.
        fs::create_directories(dir.path() / "release" / "site");  // the second time it exists
    }
}

// The manifest is written by hand because build refuses such base URLs, so it could not produce
// these lines. The third entry is good and shows that each entry is judged by itself: one taken,
// two never installed, and exit code 1 because of those two.
TEST_F(PublishTest, CheckFlagsEntryUrlsTheLauncherCanNeverFetch) {
    const std::string digest = "d41d8cd98f00b204e9800998ecf8427e";
    dir.WriteFile("m.asp", "x[HTML_END]\n[FILE_LIST_BEGIN]\n" + digest + " a http://h:192310/files/a\n" +
                               digest + " b http://h/pebblepad/tv/main.asp/files/b\n" + digest +
                               " c http://h:8080/files/c\n[FILE_LIST_END]\n");
    ShellOutcome outcome = RunTool({"check", dir.Path("m.asp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(Contains(outcome.output, "the port must be a number from 1 to 65535")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "runs through \"main.asp\", a page")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "1 entries taken, 0 skipped, 2 never installed")) << outcome.output;
}

// OUT_DIR mirrors the server's tree: the manifest lies where the launcher asks for it, the query left
// to the server.
TEST_F(PublishTest, TheManifestGoesWhereTheUpdatePathAsks) {
    dir.WriteFile("release/a", "x");
    // The directories of the update path are created below out/, and everything from the question
    // mark on is left out of the file name.
    ShellOutcome outcome = Build({"--update-path", "/pebblepad/tv/main.asp?channel=stable"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "manifest: " + Out() + "/pebblepad/tv/main.asp\n"))
        << outcome.output;
    EXPECT_TRUE(Contains(dir.ReadFile("out/pebblepad/tv/main.asp"), "[FILE_LIST_BEGIN]"));
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "tv"));
    // Prune gets the same update path because the manifest is no longer at the default place.
    ShellOutcome pruned = RunTool({"prune", Out(), "--update-path", "/pebblepad/tv/main.asp?channel=stable"});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.output;

    // The release itself is acceptable, so each refusal must come from the path: no leading slash,
    // no file name, a parent step, a place within the payload directory, an empty component, and a
    // percent escape.
    for (const std::string path :
         {"tv/main.asp", "/tv/", "/tv/../main.asp", "/files/main.asp", "/a//b", "/a%20b"}) {
        SCOPED_TRACE(path);
        // Aims at a directory that no earlier step has created, so its absence afterwards proves
        // that the path was judged before anything was written.
        outcome =
            RunTool({"build", Release(), dir.Path("other"), "--base-url", kBase, "--update-path", path});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "--update-path " + path + ": ")) << outcome.output;
        EXPECT_FALSE(fs::exists(dir.path() / "other"));
        EXPECT_EQ(RunTool({"prune", Out(), "--update-path", path}).exitCode, 1);
    }
}

// No release is written here, and a missing release would give exit code 1. The 2 therefore also
// shows that the command line is judged before the disk is looked at.
TEST_F(PublishTest, UsageErrorsExitWithTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {},
             {"frobnicate"},
             {"build", Release(), Out()},
             {"build", Release(), "--base-url", kBase},
             {"build", Release(), Out(), "--base-url", kBase, "--shiny"},
             {"digest"},
             {"check"},
         }) {
        ShellOutcome outcome = RunTool(args);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "usage:")) << outcome.output;
    }
}

// Compares the tool with the system's md5sum byte for byte. The names with a backslash and a
// newline matter most, because md5sum escapes them and marks such a line with a leading backslash.
TEST_F(PublishTest, DigestPrintsWhatMd5sumPrints) {
    const std::vector<std::string> names = {
        "plain.txt", "with space.txt", "back\\slash", "new\nline", "\xe6\x95\xb0\xe6\x8d\xae.txt", "empty",
    };
    std::string md5sum = "md5sum";
    for (size_t i = 0; i < names.size(); ++i) {
        // Each file gets its own letter and length, 7, 1007, 2007, 3007 and 4007 bytes, so two
        // swapped lines could not go unnoticed. "empty" covers input of zero bytes.
        dir.WriteFile(names[i],
                      names[i] == "empty" ? "" : std::string(1000 * i + 7, static_cast<char>('a' + i)));
        md5sum += " " + ShellQuoted(names[i]);
    }
    std::vector<std::string> args = {"digest"};
    args.insert(args.end(), names.begin(), names.end());
    // Both programs run in the same directory with relative names, since the names are part of the
    // output being compared.
    ShellOutcome ours = RunTool(args, dir.Path(""));
    ShellOutcome theirs = RunShell("cd " + ShellQuoted(dir.Path("")) + " && " + md5sum);
    // Checked first, because a comparison with an md5sum that failed would say nothing about the
    // tool.
    ASSERT_EQ(theirs.exitCode, 0) << theirs.output;
    EXPECT_EQ(ours.exitCode, 0);
    EXPECT_EQ(ours.output, theirs.output);

    ShellOutcome missing = RunTool({"digest", "plain.txt", "missing.txt"}, dir.Path(""));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(Contains(missing.output, "missing.txt: cannot be read")) << missing.output;
    // One unreadable file makes the exit code 1 but does not suppress the digest of the readable
    // one.
    EXPECT_TRUE(Contains(missing.output, "  plain.txt\n")) << missing.output;
}

TEST_F(PublishTest, CheckFailsOnAManifestWithSkippedEntries) {
    // The list also lacks its end marker, so the exit code alone would not say what check objected
    // to; the SKIPPED text ties the result to the absolute path.
    dir.WriteFile("m.asp",
                  "x[HTML_END]\n[FILE_LIST_BEGIN]\nd41d8cd98f00b204e9800998ecf8427e /abs http://h/a\n");
    ShellOutcome outcome = RunTool({"check", dir.Path("m.asp")});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(Contains(outcome.output, "SKIPPED (absolute path)")) << outcome.output;
    // A manifest that cannot be read at all gives 2, which sets it apart from one that was read
    // and found wanting.
    EXPECT_EQ(RunTool({"check", dir.Path("none.asp")}).exitCode, 2);
}

TEST_F(PublishTest, ExtractUnpacksAPublishedArchiveBesideIt) {
    dir.WriteFile("release/tool.exe", std::string(30000, 'T'));
    ASSERT_EQ(Build({"--zip-all"}).exitCode, 0);
    const std::string digest = DigestOf(dir.Path("release/tool.exe"));
    const std::string archive = dir.Path("out/files/" + digest + ".zip");
    ShellOutcome outcome = RunTool({"extract", archive});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, dir.Path("out/files/tool.exe") + "\n");
    // The archive is named by the digest of the file inside it, so the unpacked file must hash
    // back to that same name.
    EXPECT_EQ(DigestOf(dir.Path("out/files/tool.exe")), digest);

    // An existing file is kept unless --force says otherwise.
    dir.WriteFile("out/files/tool.exe", "the maker's own");
    outcome = RunTool({"extract", archive});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "refused: " + dir.Path("out/files/tool.exe") + " exists; --force"))
        << outcome.output;
    // The refusal has to come before the target is opened for writing; otherwise the maker's
    // content would already be gone when the message appears.
    EXPECT_EQ(dir.ReadFile("out/files/tool.exe"), "the maker's own");
    outcome = RunTool({"extract", "--force", archive});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(DigestOf(dir.Path("out/files/tool.exe")), digest);
}

// What is not unpacked is said on standard error; standard output stays empty, for scripts that
// take the path from it.
TEST_F(PublishTest, ExtractTellsItsRefusalsOnStandardError) {
    dir.WriteFile("plain.txt", "not an archive");
    dir.WriteFile("empty.zip", "");
    const struct {
        // Names a file in the temporary directory. The last row's file is deliberately never
        // created, so that it fails on reading and not on the format.
        const char* file;
        const char* problem;
    } cases[] = {
        {"plain.txt", "not a zip archive the launcher can unpack"},
        {"empty.zip", "not a zip archive the launcher can unpack"},
        {"missing.zip", "cannot be read"},
    };
    for (const auto& [file, problem] : cases) {
        SCOPED_TRACE(file);
        // Goes through a shell because the two output streams have to be told apart, which takes
        // redirections.
        const std::string command =
            ShellQuoted(LORVANE_PUBLISH_EXE) + " extract " + ShellQuoted(dir.Path(file));
        const ShellOutcome out = RunShell("(" + command + " 2>/dev/null)");
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_EQ(out.output, "");
        // The order of the redirections matters: standard error is first pointed at the captured
        // output, and only then is standard output dropped. The other way round, both would be
        // discarded.
        const ShellOutcome err = RunShell("(" + command + " 2>&1 >/dev/null)");
        EXPECT_EQ(err.output, "lorvane-publish: " + dir.Path(file) + ": " + problem + "\n");
    }
}

TEST_F(PublishTest, EveryCommandHasItsHelpWithItsExitCodes) {
    for (const std::string command : {"build", "check", "digest", "extract", "keygen", "prune", "verify"}) {
        SCOPED_TRACE(command);
        // Covers the three ways to ask for help. In the second, -h follows an operand naming a
        // file that was never created, so help must win before the operand is opened.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {command, "--help"}, {command, "some-file", "-h"}, {"help", command}}) {
            ShellOutcome outcome = RunTool(args);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
            // Position 0 means the usage line comes first, and the space after the command keeps a
            // longer name from matching.
            EXPECT_EQ(outcome.output.find("usage: lorvane-publish " + command + " "), 0u) << outcome.output;
            EXPECT_TRUE(Contains(outcome.output, "exit codes: 0 ")) << outcome.output;
            EXPECT_TRUE(Contains(outcome.output, "2 bad command line")) << outcome.output;
        }
    }
    ShellOutcome overview = RunTool({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_TRUE(Contains(overview.output, "lorvane-publish COMMAND --help")) << overview.output;
    EXPECT_TRUE(Contains(overview.output, "exit codes:")) << overview.output;
    // The overview agrees with the commands: an unreadable FILE is one of digest's problems (1), an
    // unreadable MANIFEST a failure of check's input (2).
    EXPECT_EQ(RunTool({"digest", dir.Path("missing")}).exitCode, 1);
    EXPECT_TRUE(Contains(overview.output,
                         "1 refused or problems found\n            (digest: a FILE that cannot be read)"))
        << overview.output;
    EXPECT_EQ(RunTool({"check", dir.Path("missing")}).exitCode, 2);
    EXPECT_TRUE(Contains(overview.output, "(check's MANIFEST")) << overview.output;

    ShellOutcome version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, std::string("lorvane-publish ") + LORVANE_VERSION + "\n");

    // The double dash ends the options. No file named --help exists in this directory, so the exit
    // code is that of an unreadable file and not of a help request.
    ShellOutcome afterDashes = RunTool({"digest", "--", "--help"}, dir.Path(""));
    EXPECT_EQ(afterDashes.exitCode, 1) << "after --, --help is a file name: " << afterDashes.output;
    EXPECT_TRUE(Contains(afterDashes.output, "--help: cannot be read")) << afterDashes.output;
}

TEST_F(PublishTest, ADryRunChecksAndCountsButWritesNothing) {
    dir.WriteFile("release/a.txt", "first");
    dir.WriteFile("release/b.txt", "second");
    // With no output directory yet, both files count as new payloads, although none is written.
    ShellOutcome dry = Build({"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_TRUE(Contains(dry.output, "dry run: would publish 2 files")) << dry.output;
    EXPECT_TRUE(Contains(dry.output, "2 new payloads")) << dry.output;
    EXPECT_FALSE(fs::exists(Out())) << "a dry run creates nothing";

    ASSERT_EQ(Build().exitCode, 0);
    const std::string manifest = Manifest();
    dir.WriteFile("release/c.txt", "third");
    // Now a published state exists to compare with: three files in the release, of which only
    // c.txt lacks a payload.
    dry = Build({"--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.output;
    EXPECT_TRUE(Contains(dry.output, "3 files")) << dry.output;
    EXPECT_TRUE(Contains(dry.output, "1 new payloads")) << dry.output;
    // The manifest read before the dry run must match in full, so a rewrite that merely added
    // c.txt would be caught.
    EXPECT_EQ(Manifest(), manifest);
    EXPECT_FALSE(dir.Exists("out/files/" + DigestOf(dir.Path("release/c.txt"))));

    dir.WriteFile("release/PRN.txt", "refused");
    dry = Build({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 1) << "a dry run refuses what a build refuses";
    EXPECT_TRUE(Contains(dry.output, "PRN.txt: name is a device name")) << dry.output;
}

TEST_F(PublishTest, NamesBeyondAsciiArePublishedWithAWarning) {
    // A hex escape in a string literal takes in every hex digit that follows it. The dot after the
    // last byte ends it here; a name going on with a letter from a to f would have to be split
    // into two literals.
    dir.WriteFile("release/\xe6\x95\xb0\xe6\x8d\xae.txt", "data");
    dir.WriteFile("release/plain.txt", "plain");
    // Names that only resemble device names are ordinary names.
    dir.WriteFile("release/CONSOLE.txt", "1");
    // Windows reserves COM and LPT followed by a single digit from 1 to 9, so a zero and a
    // two-digit number fall outside the rule, just as CONSOLE is more than CON.
    dir.WriteFile("release/com0", "2");
    dir.WriteFile("release/lpt10.log", "3");
    ShellOutcome outcome = Build();
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "warning: \xe6\x95\xb0\xe6\x8d\xae.txt: name outside ASCII"))
        << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "plain.txt: name outside")) << outcome.output;
    // All five are published, so the warning about the non-ASCII name neither drops that file nor
    // stops the build.
    EXPECT_TRUE(Contains(outcome.output, "published 5 files")) << outcome.output;
}

// Published without its execute bit, the main program installs and never starts: said while the
// release can still be fixed. The release is published all the same.
TEST_F(PublishTest, AMainProgramThatIsAbsentOrNotExecutableIsWarnedAbout) {
    const std::string main = LORVANE_MAIN_PROGRAM;  // the launcher's, taken when none is named
    const struct {
        const char* what;
        std::string program;  // written at the top of the release, or nothing when empty
        // Not used when program is empty, because there is then no file to set it on.
        mode_t mode;
        std::vector<std::string> options;
        std::string warning;  // expected, or empty for none
    } cases[] = {
        {"executable", main, 0755, {}, ""},
        {"without an execute bit", main, 0644, {}, main + ": the main program has no execute bit"},
        {"absent", "", 0644, {}, main + ": the main program is not in the release"},
        {"named by the maker", "myapp", 0700, {"--main-program", "myapp"}, ""},
        {"named, but not executable",
         "myapp",
         0600,
         {"--main-program", "myapp"},
         "myapp: the main program has no"},
        {"named, but another is there",
         main,
         0755,
         {"--main-program", "myapp"},
         "myapp: the main program is not"},
        {"only deeper down",
         "bin/myapp",
         0755,
         {"--main-program", "myapp"},
         "myapp: the main program is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        // Gives the release a file in every row, so that the row without a main program is not
        // also a row with an empty release.
        d.WriteFile("release/readme.txt", "read me");
        if (!c.program.empty()) {
            d.WriteFile("release/" + c.program, "#!/bin/sh\n");
            chmod(d.Path("release/" + c.program).c_str(), c.mode);
        }
        std::vector<std::string> args = {"build", d.Path("release"), d.Path("out"), "--base-url", kBase};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ShellOutcome outcome = RunTool(args);
        // Checked for each row, whether or not a warning is expected: a warning does not change
        // the exit code.
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        if (c.warning.empty()) {
            // Looks for the bare words, so that neither of the two warnings about the main program
            // can slip through.
            EXPECT_FALSE(Contains(outcome.output, "main program")) << outcome.output;
        } else {
            EXPECT_TRUE(Contains(outcome.output, "lorvane-publish: warning: " + c.warning)) << outcome.output;
        }
    }
    // A name with a directory part is a command line error, hence 2 and not 1. The bin/myapp row
    // fits the same rule: the main program is looked for only at the top of the release.
    ShellOutcome badName = Build({"--main-program", "bin/" + main});
    EXPECT_EQ(badName.exitCode, 2) << badName.output;
    EXPECT_TRUE(Contains(badName.output, "--main-program must be a file name")) << badName.output;
}

TEST_F(PublishTest, JsonSummariesOfBuildAndCheck) {
    dir.WriteFile("release/a.dll", std::string(3000, 'a'));
    dir.WriteFile("release/\xe5\x9b\xbe.txt", "picture");
    ShellOutcome built = Build({"--zip", "*.dll", "--json"});
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // The counts follow from the two files: one of them zipped, two new payloads, and 3000 plus 7
    // bytes, which is the size of the files themselves and not of the archive.
    ShellOutcome fields = QueryJson(built.output,
                                    "d['command'], d['published'], d['dryRun'], d['files'], "
                                    "d['zipped'], d['newPayloads'], d['bytes'], len(d['warnings']), "
                                    "d['problems'], d['manifest'].endswith('main.asp')");
    // Two warnings: the name outside ASCII, and the main program the release lacks.
    EXPECT_EQ(fields.output, "build True False 2 1 2 3007 2 [] True\n") << built.output;

    dir.WriteFile("release/b|c", "x");
    ShellOutcome refused = Build({"--json"});
    EXPECT_EQ(refused.exitCode, 1);
    fields = QueryJson(refused.output, "d['published'], d['problems']");
    // The problem text starts with the file's path, and the list's opening bracket in the match
    // shows that it is the first problem reported.
    EXPECT_TRUE(Contains(fields.output, "False ['b|c: name contains one of")) << refused.output;

    const std::string digest = DigestOf(dir.Path("release/a.dll"));
    // Three entries, one for each status. The first is well formed, the second has only two
    // fields, and the third has a digest in capital letters, which counts as never installed and
    // not as skipped.
    dir.WriteFile("m.asp", "x[HTML_END]\n[FILE_LIST_BEGIN]\n" + digest + " a.dll http://h/a.zip\n" +
                               "too few\n" + "ABCDEF0123456789ABCDEF0123456789 up http://h/u\n" +
                               "[FILE_LIST_END]\n");
    ShellOutcome checked = RunTool({"check", dir.Path("m.asp"), "--json"});
    EXPECT_EQ(checked.exitCode, 1);
    // Kind is read with get, so an entry that lacks the key yields None instead of failing the
    // query.
    fields = QueryJson(checked.output,
                       "d['accepted'], d['listEnded'], d['taken'], d['skipped'], d['neverInstalled'], "
                       "d['problems'], [(e['line'], e['status'], e.get('kind')) for e in d['entries']]");
    EXPECT_EQ(
        fields.output,
        "True True 1 1 1 2 [(3, 'taken', 'zip'), (4, 'skipped', None), (5, 'never-installed', 'plain')]\n")
        << checked.output;
}

}  // namespace
