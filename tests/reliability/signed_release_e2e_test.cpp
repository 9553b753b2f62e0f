// Signed releases end to end: sites written by lorvane-publish with the test signing key, read by a
// real launcher built with the key's public half. A signed release is installed; every tampered or
// replayed manifest is refused as a whole (nothing saved, nothing fetched, nothing installed) and the
// main program is still started. The launcher without keys reads the signed site as an unsigned one;
// the launcher built for one application refuses another's.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/console/run_summary.h"
#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "launcher_dir.h"
#include "launcher_process.h"
#include "lorvane_config.h"
#include "signing/signing_key.h"
#include "support/loopback_server.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_reader.h"

namespace {

// The console's summary of a run whose manifest was refused.
const char kNotTrustedSummary[] = "更新失败:更新列表未经认可(未签名、签名无效、属于其他程序或版本较旧)\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The manifest's last line, the signature line, with its CR LF.
std::string SignatureLineOf(const std::string& manifest) {
    const size_t at = manifest.rfind(kSignatureDirective);
    return at == std::string::npos ? std::string() : manifest.substr(at);
}

class SignedReleaseEndToEnd : public ::testing::Test {
  protected:
    // Publishes release 1 and then release 2 into one site, signed with the test key (serials 1 and 2).
    void SetUp() override {
        older = Publish("version 1\n");
        newer = Publish("version 2\n");
        server.ServeDirectory(site.Path("out"));
    }

    // Into the site at `out`, with `options` added to the build's.
    std::string Publish(const std::string& readme, const std::string& out = "out",
                        const std::vector<std::string>& options = {}) {
        site.WriteFile("release/readme.txt", readme);
        site.WriteFile("release/bin/lib.dll", std::string(20000, 'L') + readme);
        std::vector<std::string> args = {"build",
                                         site.Path("release"),
                                         site.Path(out),
                                         "--base-url",
                                         "http://" LORVANE_UPDATE_HOST,
                                         "--zip",
                                         "*.dll",
                                         "--sign-key",
                                         LORVANE_TEST_SIGNING_KEY};
        args.insert(args.end(), options.begin(), options.end());
        const ShellOutcome built = RunProgram(LORVANE_PUBLISH_EXE, args);
        EXPECT_EQ(built.exitCode, 0) << built.output;
        return site.ReadFile(out + "/tv/main.asp");
    }

    // Runs the launcher in `launcher` once, serving `manifest` (empty: the site's own), and waits
    // until the main program has been started for the `starts`-th time. The console's exit status
    // must be `exitStatus`: a refused manifest updates nothing.
    void Run(LauncherProcess& process, const std::string& manifest, size_t starts,
             int exitStatus = kExitCompleted) {
        if (manifest.empty()) {
            server.RemoveRoute("/tv/main.asp");
        } else {
            server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(manifest));
        }
        LauncherRunOptions options;
        options.proxy = server.ProxyUrl();
        const LauncherOutcome outcome = process.Run(options);
        EXPECT_EQ(outcome.exitStatus, exitStatus) << outcome.err;
        if (exitStatus == kExitNoUpdate) {
            EXPECT_EQ(outcome.err, kNotTrustedSummary);
        }
        EXPECT_TRUE(process.AwaitStarts(starts));
    }

    size_t PayloadRequests() const {
        size_t count = 0;
        for (const LoopbackServer::Request& request : server.Requests()) {
            count += request.path.rfind("/files/", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    TempDir site;
    std::string older;
    std::string newer;
    LoopbackServer server;
};

// The signed release installs the same whether the launcher has its key or no keys at all.
TEST_F(SignedReleaseEndToEnd, TheSignedReleaseIsInstalledWithAndWithoutTheKey) {
    ASSERT_NE(newer.find(SerialLine(2) + "\r\n"), std::string::npos);
    const struct {
        const char* name;
        const char* executable;  // null: the build's launcher, without keys
    } cases[] = {
        {"the launcher with the key", LORVANE_SIGNED_LAUNCHER},
        {"the launcher without keys", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        launcher.Write("readme.txt", "version 0\n");
        const std::unique_ptr<LauncherProcess> process =
            c.executable != nullptr ? std::make_unique<LauncherProcess>(launcher, c.executable)
                                    : std::make_unique<LauncherProcess>(launcher);
        Run(*process, "", 1);

        EXPECT_EQ(launcher.Read("readme.txt"), "version 2\n");
        EXPECT_EQ(launcher.Read("bin/lib.dll"), std::string(20000, 'L') + "version 2\n");
        EXPECT_EQ(launcher.Read("data/main.htm"), newer);
    }
}

TEST_F(SignedReleaseEndToEnd, TamperedOrReplayedManifestsAreRefusedAndTheProgramStillStarts) {
    Ed25519KeyPair stranger;
    ASSERT_TRUE(GenerateEd25519KeyPair(stranger));
    const std::string signatureLine = SignatureLineOf(newer);
    ASSERT_FALSE(signatureLine.empty());
    const std::string body = newer.substr(0, newer.size() - signatureLine.size());
    std::string strangersSignature;
    ASSERT_TRUE(
        SignEd25519(stranger, CreateReleaseCrypto()->Sha256(body.data(), body.size()), strangersSignature));
    // One base64 character of the signature, in the middle, changed to another valid one.
    std::string changedSignatureLine = signatureLine;
    char& middle = changedSignatureLine[std::string(kSignatureDirective).size() + 40];
    middle = middle == 'A' ? 'B' : 'A';

    struct Case {
        std::string name;
        std::string manifest;
        bool newerAcceptedFirst;  // the launcher has run once with the newer release
    };
    const Case cases[] = {
        {"one byte changed in an entry", Replaced(newer, "readme.txt", "readme.txu"), false},
        {"one byte changed in the page", Replaced(newer, "serves", "Serves"), false},
        {"one byte changed in the signature", body + changedSignatureLine, false},
        {"one byte changed in the serial", Replaced(newer, SerialLine(2), SerialLine(3)), false},
        {"a line end changed", Replaced(newer, "[HTML_END]\r\n", "[HTML_END]\n"), false},
        {"the signature line's end changed", body + signatureLine.substr(0, signatureLine.size() - 2) + "\n",
         false},
        {"the signature removed", body, false},
        {"the signature doubled", newer + signatureLine, false},
        {"the signature moved into the list",
         Replaced(body, "[FILE_LIST_BEGIN]\r\n", "[FILE_LIST_BEGIN]\r\n" + signatureLine), false},
        {"signed by an unknown key", body + SignatureLine(strangersSignature) + "\r\n", false},
        {"a valid older release after a newer one", older, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        launcher.Write("readme.txt", "version 0\n");
        LauncherProcess process(launcher, LORVANE_SIGNED_LAUNCHER);
        size_t starts = 0;
        if (c.newerAcceptedFirst) {
            Run(process, newer, ++starts);
            ASSERT_EQ(launcher.Read("readme.txt"), "version 2\n");
        }
        const std::vector<std::string> filesBefore = launcher.FilesUnder("");
        const std::string readmeBefore = launcher.Read("readme.txt");
        const std::string keptBefore = launcher.Read("data/main.htm");
        const size_t payloadsBefore = PayloadRequests();

        Run(process, c.manifest, ++starts, kExitNoUpdate);

        EXPECT_EQ(PayloadRequests(), payloadsBefore);
        EXPECT_EQ(launcher.Read("readme.txt"), readmeBefore);
        EXPECT_EQ(launcher.Read("data/main.htm"), keptBefore);
        std::vector<std::string> filesAfter = launcher.FilesUnder("");
        // The update lock is made by every run.
        filesAfter.erase(std::remove(filesAfter.begin(), filesAfter.end(), "data/update.lock"),
                         filesAfter.end());
        std::vector<std::string> expected = filesBefore;
        expected.erase(std::remove(expected.begin(), expected.end(), "data/update.lock"), expected.end());
        EXPECT_EQ(filesAfter, expected);
    }
}

// A release signed with the key whose entries the signature does not vouch for: one gives no SHA-256
// (a maker's hand-edited line, say), one the SHA-256 of another file. Neither is installed, each is
// named on the console as not signed, the vouched entry is installed, and the update failed in part.
TEST_F(SignedReleaseEndToEnd, EntriesTheSignatureDoesNotVouchForAreNamedAsNotSigned) {
    Ed25519KeyPair key;
    std::string error;
    ASSERT_TRUE(ReadSigningKey(LORVANE_TEST_SIGNING_KEY, key, error)) << error;
    auto entry = [&](const std::string& content, const std::string& path, const std::string& fields) {
        server.SetRoute("/hand/" + path, LoopbackServer::Route::Body(content));
        return Md5Text(content) + " " + path + " " + server.Url("/hand/" + path) + fields + "\r\n";
    };
    const std::string body = "<p>news</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + SerialLine(1) + "\r\n" +
                             entry("version 3\n", "readme.txt", " sha256=" + Sha256Text("version 3\n")) +
                             entry("no strong digest\n", "plain.txt", "") +
                             entry("this file\n", "other.txt", " sha256=" + Sha256Text("another file\n")) +
                             "[FILE_LIST_END]\r\n";
    std::string signature;
    ASSERT_TRUE(SignEd25519(key, CreateReleaseCrypto()->Sha256(body.data(), body.size()), signature));
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(body + SignatureLine(signature) + "\r\n"));
    LauncherDir launcher;
    LauncherProcess process(launcher, LORVANE_SIGNED_LAUNCHER);
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();

    const LauncherOutcome outcome = process.Run(options);

    EXPECT_EQ(outcome.exitStatus, kExitFailedInPart);
    EXPECT_EQ(outcome.err,
              "更新未完成,2 个文件未能更新:\n"
              "  plain.txt: 未签名或与签名不符\n"
              "  other.txt: 未签名或与签名不符\n");
    EXPECT_TRUE(process.AwaitStarts(1));
    EXPECT_EQ(launcher.Read("readme.txt"), "version 3\n");
    EXPECT_FALSE(launcher.Exists("plain.txt"));
    EXPECT_FALSE(launcher.Exists("other.txt"));
}

// One key signs two applications. The launcher built for "editor" (LORVANE_APP_ID) is served the
// other application's correctly signed release, with a far higher serial, in place of its own: it
// installs nothing, keeps nothing, starts the program, and then takes editor's next release.
TEST_F(SignedReleaseEndToEnd, ALauncherBuiltForOneApplicationRefusesAnotherSignedWithTheSameKey) {
    // The served site goes on as editor's (serials 3 and 4); viewer's site is published apart.
    const std::string editor3 = Publish("editor 3\n", "out", {"--app-id", "editor"});
    const std::string viewer = Publish("viewer 50\n", "viewer", {"--app-id", "viewer", "--serial", "50"});
    ASSERT_NE(viewer.find(AppIdLine("viewer") + "\r\n"), std::string::npos);
    LauncherDir launcher;
    LauncherProcess process(launcher, LORVANE_APP_LAUNCHER);
    size_t starts = 0;
    Run(process, editor3, ++starts);
    ASSERT_EQ(launcher.Read("readme.txt"), "editor 3\n");

    const size_t payloadsBefore = PayloadRequests();
    Run(process, viewer, ++starts, kExitNoUpdate);
    EXPECT_EQ(PayloadRequests(), payloadsBefore);
    EXPECT_EQ(launcher.Read("readme.txt"), "editor 3\n");
    EXPECT_EQ(launcher.Read("data/main.htm"), editor3);

    const std::string editor4 = Publish("editor 4\n", "out", {"--app-id", "editor"});
    Run(process, editor4, ++starts);
    EXPECT_EQ(launcher.Read("readme.txt"), "editor 4\n");
    EXPECT_EQ(launcher.Read("data/main.htm"), editor4);

    // The same launcher without the id, only its build setting apart, accepts viewer's release. Its
    // payloads are not on this server (the served site is editor's): the files fail, the list is taken.
    LauncherDir unbound;
    LauncherProcess anyApplication(unbound, LORVANE_SIGNED_LAUNCHER);
    Run(anyApplication, viewer, 1, kExitFailedInPart);
    EXPECT_EQ(unbound.Read("data/main.htm"), viewer);
}

}  // namespace
