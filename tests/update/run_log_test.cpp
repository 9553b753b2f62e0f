// The run log (update/state/run_log.h) as an update run keeps it: the manifest's outcome, one line per entry,
// the summary, and its bound.
#include "update/state/run_log.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"

namespace {

using Route = LoopbackServer::Route;

// Runs whole updates against a loopback server and compares the log left in the launcher's
// directory with the expected text. A test registers its payloads, builds a manifest from their
// addresses and digests, and hands it to Run, which serves it and performs the update; Log then
// reads the result back. GoogleTest builds a new fixture for each test, so the directory and the
// server's routes carry over only between runs inside one test.
class RunLogTest : public ::testing::Test {
  protected:
    // Registers the route and returns its address in one call, so a manifest line can be written
    // as a single expression.
    std::string Serve(const std::string& path, const std::string& body) {
        server.SetRoute(path, Route::Body(body));
        return server.Url(path);
    }
    // Runs an update with the log kept, against `manifest` served as the launcher asks for it.
    void Run(const std::string& manifest, bool runLog = true) {
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        UpdateRunSettings settings;
        settings.runLog = runLog;
        // A failed download is not tried again here: the log's lines are the point, not the pauses.
        settings.retry.pauses.clear();
        RunUpdateIn(launcher.base(), ManifestUrl(), window, settings);
    }
    // The log quotes this address, query included, so the expected texts call this instead of
    // spelling it out.
    std::string ManifestUrl() const { return server.Url("/tv/main.asp?flag=u&Ver=201"); }
    std::string Log() const { return launcher.Read("data/last-run.log"); }

    LauncherDir launcher;
    LoopbackServer server;
    RecordingWindow window;
};

TEST_F(RunLogTest, OneLinePerEntryWithWhatBecameOfIt) {
    UnservedSite unserved;
    launcher.Write("same.txt", "same");
    // Writing a file below busy.txt makes busy.txt a directory, so this entry downloads correctly
    // and fails only when the file is put in place.
    launcher.Write("busy.txt/inside", "a directory where the file should go");
    // One entry for each result, in the order the log must list them. The digest of "promised" is
    // paired with the body "delivered" to force a mismatch, and the control byte \x01 must come
    // out as "?".
    const std::string lines[] = {
        Md5Text("same") + " same.txt " + Serve("/same", "same"),
        Md5Text("new") + " sub\\new.txt " + Serve("/new", "new"),
        Md5Text("gone") + " gone.txt " + unserved.Url("/gone"),
        Md5Text("promised") + " changed.txt " + Serve("/changed", "delivered"),
        Md5Text("z") + " bad.dat " + Serve("/bad.zip", "not an archive"),
        Md5Text("busy") + " busy.txt " + Serve("/busy", "busy"),
        Md5Text("x") + " ..\\outside.txt " + Serve("/outside", "x"),
        "only two\x01tokens",
    };
    std::string manifest = "<p>news</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n// a comment is no entry\r\n";
    for (const std::string& line : lines) {
        manifest += line + "\r\n";
    }
    Run(manifest + "[FILE_LIST_END]\r\n");

    EXPECT_EQ(launcher.Read("sub/new.txt"), "new");
    // Compared as a whole, so an extra or reordered line fails too. The eight entries add up in
    // the summary: 1 + 1 + 4 + 2. The manifest's comment line is neither logged nor counted.
    EXPECT_EQ(Log(),
              "lorvane run log 1\n"
              "manifest: " +
                  ManifestUrl() +
                  "\n"
                  "manifest: accepted\n"
                  "current same.txt\n"
                  "updated sub\\new.txt\n"
                  "failed gone.txt: the download failed\n"
                  "failed changed.txt: the download does not match the digest\n"
                  "failed bad.dat: the archive could not be unpacked\n"
                  "failed busy.txt: the file could not be replaced (in use, or not writable)\n"
                  "skipped ..\\outside.txt: the path leaves the application directory\n"
                  "skipped only two?tokens: not an entry the launcher can read\n"
                  "summary: 1 current, 1 updated, 4 failed, 2 skipped\n");
}

#ifdef _WIN32
TEST_F(RunLogTest, NamesAreWrittenInUtf8WhateverTheManifestsCodePage) {
    // The byte E9 in the manifest is é in code page 1252, which the log must write as C3 A9; under
    // another code page it could stand for something else.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "written for the code page 1252 (LC_ALL=C.UTF-8 under Wine)";
    }
    UnservedSite unserved;
    Run("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Text("x") + " caf\xe9.txt " + unserved.Url("/cafe") +
        "\r\n[FILE_LIST_END]\r\n");
    EXPECT_NE(Log().find("\nfailed caf\xc3\xa9.txt: the download failed\n"), std::string::npos) << Log();
}
#endif

TEST_F(RunLogTest, TheManifestsOutcomeWhenThereIsNoList) {
    const struct {
        const char* what;
        std::string manifest;  // empty: nothing served
        std::string outcome;
    } cases[] = {
        {"an error page", "<html>404 Not Found</html>",
         "not accepted (no \"[HTML_END]\" after the first character)"},
        {"a page without a list", "x[HTML_END]\r\nno list here\r\n",
         "no list (no line begins with \"[FILE_LIST_BEGIN]\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run(c.manifest);
        // Equality with the whole text also shows that the second run replaced the first run's log
        // instead of adding to it.
        EXPECT_EQ(Log(), "lorvane run log 1\nmanifest: " + ManifestUrl() + "\nmanifest: " + c.outcome +
                             "\nsummary: 0 current, 0 updated, 0 failed, 0 skipped\n");
    }
    UpdateRunSettings settings;
    settings.runLog = true;
    UnservedSite unserved;
    // Called directly because Run always asks the fixture's own server, and here the manifest
    // request must get no answer.
    RunUpdateIn(launcher.base(), unserved.Url("/tv/main.asp"), window, settings);
    EXPECT_NE(Log().find("\nmanifest: not fetched (no answer)\n"), std::string::npos) << Log();
}

TEST_F(RunLogTest, TheLogStaysWithinItsBoundAndSaysWhatItLeftOut) {
    launcher.Write("old.txt", "old");
    std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
    const std::string path = std::string(150, 'p');
    for (int i = 0; i < 1000; ++i) {
        // The long name makes each log line at least 160 characters before its reason: 7 for
        // "failed ", 150 for the name, a digit or more, and ": ".
        manifest += Md5Text("old") + " " + path + std::to_string(i) + " http://127.0.0.1:1/x\r\n";
    }
    // Twice the limit, so a run that kept or extended the old log would fail the size and
    // first-line checks below.
    launcher.Write("data/last-run.log", std::string(kRunLogLimit * 2, 'o'));  // an earlier run's
    // 1000 entries that all fail at once: their files are missing and the payload URL is refused.
    Run(manifest + "[FILE_LIST_END]\r\n");
    const std::string log = Log();
    EXPECT_LE(log.size(), kRunLogLimit);
    EXPECT_EQ(log.rfind("lorvane run log 1\n", 0), 0u);
    size_t kept = 0;
    for (size_t at = log.find("\nfailed "); at != std::string::npos; at = log.find("\nfailed ", at + 1)) {
        ++kept;
    }
    EXPECT_GT(kept, 250u) << "the bound is used, not wasted";
    // The summary still counts all 1000 failures, whether their lines were kept or not: with 300
    // lines kept it must end in "700 lines left out". Taking the text from the last "summary:" to
    // the end also proves that nothing follows it.
    EXPECT_EQ(log.substr(log.rfind("summary:")), "summary: 0 current, 0 updated, 1000 failed, 0 skipped, " +
                                                     std::to_string(1000 - kept) + " lines left out\n");
}

TEST_F(RunLogTest, ALauncherBuiltWithoutTheLogWritesNone) {
    Run("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n[FILE_LIST_END]\r\n", false);
    EXPECT_FALSE(launcher.Exists("data/last-run.log"));
    // Shows that the run did get as far as writing the page, so the absent log is not just the
    // result of a run that stopped early.
    EXPECT_TRUE(launcher.Exists("data/main.htm"));
}

}  // namespace
