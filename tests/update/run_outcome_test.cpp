// The run's outcome (update/run_outcome.h) as an update run fills it against a loopback server: how
// far the run got with the manifest, and each file it did not bring up to date with the reason.
#include "update/run_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/release_signing.h"
#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"
#include "util/base64.h"
#include "util/paths.h"

namespace {

using Route = LoopbackServer::Route;

// Each test gets its own server, window and settings, but several runs inside one test share them.
// Run publishes a manifest and hands over to RunAt, which can also be called directly with a URL
// that nothing serves or with an empty base.
class RunOutcomeTest : public ::testing::Test {
  protected:
    // With no pauses left, a failed download is not tried again, so the entries meant to fail do
    // so without waiting.
    RunOutcomeTest() { settings.retry.pauses.clear(); }

    // Registers the route and returns its URL in one expression, so a manifest line can be built
    // around it and the payload is in place before the run starts.
    std::string Serve(const std::string& path, const std::string& body, int status = 200) {
        server.SetRoute(path, Route::Body(body, status));
        return server.Url(path);
    }
    // Runs an update against `manifest` served as the launcher asks for it.
    RunOutcome Run(const std::string& manifest, const std::string& base) {
        // The route is the bare path; the query in the requested URL is not part of it.
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        return RunAt(server.Url("/tv/main.asp?flag=u&Ver=201"), base);
    }
    RunOutcome RunAt(const std::string& url, const std::string& base) {
        // A fresh outcome for each run, filled through the reference, so a loop of runs never sees
        // names left by an earlier one.
        RunOutcome outcome;
        RunUpdateIn(base, url, window, outcome, settings);
        return outcome;
    }

    LoopbackServer server;
    RecordingWindow window;
    UpdateRunSettings settings = QuickRunSettings();
};

// Flattens each entry to "path number", so one vector comparison checks path, reason and order
// together. The reason is cast because the enum has no text form here; NamedAs must keep the same
// format.
std::vector<std::string> Named(const RunOutcome& outcome) {
    std::vector<std::string> named;
    for (const FileNotUpdated& file : outcome.named()) {
        named.push_back(file.path + " " + std::to_string(static_cast<int>(file.reason)));
    }
    return named;
}

std::string NamedAs(const std::string& path, RefreshOutcome reason) {
    return path + " " + std::to_string(static_cast<int>(reason));
}

// Eleven entries: one is already current, one downloads and installs, and nine fail, each in its
// own way. The nine must be named in manifest order.
TEST_F(RunOutcomeTest, EachFileNotUpdatedIsNamedWithWhatStoppedIt) {
    LauncherDir launcher;
    UnservedSite unserved;
    launcher.Write("same.txt", "same");
    // Writing a file below busy.txt makes that path a non-empty directory. Its download matches
    // the digest, so only putting the file in place can fail.
    launcher.Write("busy.txt/inside", "a directory where the file should go");
    const std::string sep(1, kPathSeparator);
    // The digest decides only where an answer arrives. For sized.txt the first 5 of the 15 bytes
    // served match both the digest and size=5, yet the surplus must still fail it. For bad.dat the
    // body does not match its digest either, but the expected reason is the failed unpacking.
    const std::vector<std::string> lines = {
        Md5Text("same") + " same.txt " + Serve("/same", "same"),
        Md5Text("new") + " new.txt " + Serve("/new", "new"),
        Md5Text("gone") + " sub\\gone.txt " + server.Url("/gone"),
        Md5Text("403") + " refused.txt " + Serve("/refused", "<html>403</html>", 403),
        Md5Text("500") + " error.txt " + Serve("/error", "<html>500</html>", 500),
        Md5Text("far") + " far.txt " + unserved.Url("/far"),
        Md5Text("promised") + " changed.txt " + Serve("/changed", "delivered"),
        Md5Text("sized") + " sized.txt " + Serve("/sized", "sized, and more") + " size=5",
        Md5Text("z") + " bad.dat " + Serve("/bad.zip", "not an archive"),
        Md5Text("busy") + " busy.txt " + Serve("/busy", "busy"),
        Md5Text("x") + " ..\\outside.txt " + Serve("/outside", "x"),
    };
    const RunOutcome outcome = Run(ManifestOf(lines), launcher.base());

    EXPECT_EQ(outcome.manifest(), ManifestOutcome::kAccepted);
    EXPECT_EQ(outcome.Result(), RunResult::kFailedInPart);
    // Failed entries do not stop the run: it goes on to the last line of the list.
    EXPECT_FALSE(outcome.stopped());
    // As the status line shows each path; one that cannot be a path here, as the manifest gives it.
    EXPECT_EQ(Named(outcome), std::vector<std::string>({
                                  NamedAs("sub" + sep + "gone.txt", RefreshOutcome::kNotFound),
                                  NamedAs("refused.txt", RefreshOutcome::kServerRefused),
                                  NamedAs("error.txt", RefreshOutcome::kServerRefused),
                                  NamedAs("far.txt", RefreshOutcome::kNoAnswer),
                                  NamedAs("changed.txt", RefreshOutcome::kDigestMismatch),
                                  NamedAs("sized.txt", RefreshOutcome::kDigestMismatch),
                                  NamedAs("bad.dat", RefreshOutcome::kNotUnpacked),
                                  NamedAs("busy.txt", RefreshOutcome::kInstallFailed),
                                  NamedAs("..\\outside.txt", RefreshOutcome::kPathRefused),
                              }));
    EXPECT_EQ(outcome.unnamed(), 0u);
    EXPECT_EQ(launcher.Read("new.txt"), "new");
}

// A file that was already current and one that had to be downloaded both count as up to date, so
// neither is named.
TEST_F(RunOutcomeTest, ARunThatBringsEveryFileUpToDateHasCompleted) {
    LauncherDir launcher;
    launcher.Write("same.txt", "same");
    const RunOutcome outcome = Run(ManifestOf({Md5Text("same") + " same.txt " + Serve("/same", "same"),
                                               Md5Text("new") + " new.txt " + Serve("/new", "new")}),
                                   launcher.base());
    EXPECT_EQ(outcome.manifest(), ManifestOutcome::kAccepted);
    EXPECT_EQ(outcome.Result(), RunResult::kCompleted);
    EXPECT_TRUE(outcome.named().empty());
}

// A summary stays short however many files fail: the first are named, the others counted.
TEST_F(RunOutcomeTest, BeyondTheNamedLimitFilesAreCounted) {
    LauncherDir launcher;
    std::vector<std::string> lines;
    // Five more than the limit, so exactly five must end up counted without a name.
    const size_t count = RunOutcome::kNamedLimit + 5;
    for (size_t i = 0; i < count; ++i) {
        // The entries share one URL without a route, so all of them fail; the numbered names show
        // which ones were kept.
        lines.push_back(Md5Text("x") + " f" + std::to_string(i) + ".txt " + server.Url("/none"));
    }
    const RunOutcome outcome = Run(ManifestOf(lines), launcher.base());

    // Fatal on a mismatch, because front() and back() below need a non-empty list.
    ASSERT_EQ(outcome.named().size(), RunOutcome::kNamedLimit);
    EXPECT_EQ(outcome.named().front().path, "f0.txt");
    // Numbering starts at 0, so the last named file carries the limit minus one.
    EXPECT_EQ(outcome.named().back().path, "f" + std::to_string(RunOutcome::kNamedLimit - 1) + ".txt");
    EXPECT_EQ(outcome.unnamed(), 5u);
    EXPECT_EQ(outcome.Result(), RunResult::kFailedInPart);
}

TEST_F(RunOutcomeTest, HowFarTheRunGotWithTheManifest) {
    UnservedSite unserved;
    Ed25519KeyPair key;
    ASSERT_TRUE(GenerateEd25519KeyPair(key));
    struct Case {
        const char* name;
        std::string manifest;  // served as the answer; empty: the URL is not served at all
        bool keyed;            // the run has a key, so the unsigned manifests are refused
        bool dataIsAFile;      // "data" is a file where the launcher's directory goes
        ManifestOutcome expected;
    };
    // ManifestOf({}) appears three times with three results: refused when the run has a key,
    // unusable when "data" is a file, and accepted when neither holds. An empty list is therefore
    // a valid manifest, unlike a page that has the end marker but no list.
    const Case cases[] = {
        {"no server", "", false, false, ManifestOutcome::kNoAnswer},
        {"an error page", "<html>404</html>", false, false, ManifestOutcome::kNotAManifest},
        {"a manifest without a list", "<p>news</p>\r\n[HTML_END]\r\nno list here\r\n", false, false,
         ManifestOutcome::kNoList},
        {"an unsigned manifest for a launcher with keys", ManifestOf({}), true, false,
         ManifestOutcome::kNotTrusted},
        {"data/ that cannot be used", ManifestOf({}), false, true, ManifestOutcome::kDataUnusable},
        {"an empty list", ManifestOf({}), false, false, ManifestOutcome::kAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so neither a kept manifest nor the blocking "data" file
        // reaches the next one.
        LauncherDir launcher;
        if (c.dataIsAFile) {
            launcher.Write("data", "a file");
        }
        // The settings outlive the iteration. Without this, the key of the keyed case would stay
        // and the unsigned manifests after it would be refused too.
        settings.publicKeys.clear();
        if (c.keyed) {
            settings.publicKeys.push_back(EncodeBase64(key.publicKey));
        }
        // An empty manifest must not go through Run, which would serve an empty answer instead of
        // leaving the request unanswered.
        const RunOutcome outcome = c.manifest.empty() ? RunAt(unserved.Url("/tv/main.asp"), launcher.base())
                                                      : Run(c.manifest, launcher.base());
        EXPECT_EQ(outcome.manifest(), c.expected);
        // An accepted empty list has nothing that could fail, so it completes; every other case
        // ends before any file is considered and gives no update.
        EXPECT_EQ(outcome.Result(),
                  c.expected == ManifestOutcome::kAccepted ? RunResult::kCompleted : RunResult::kNoUpdate);
    }
    // Without its own directory the launcher does not run at all.
    EXPECT_EQ(RunAt(server.Url("/tv/main.asp"), "").manifest(), ManifestOutcome::kNotStarted);
}

}  // namespace
