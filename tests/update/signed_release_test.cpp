// Signed releases in the update run, against a loopback server: a launcher with keys installs a
// signed release, refuses entries its SHA-256 does not vouch for, keeps serials from going back, and
// a launcher without keys reads a signed manifest as it reads the unsigned one; a launcher built for
// one application takes no manifest signed for another. Runs on Linux and, under
// Wine, on Windows. The tampered manifests are refused by the real launcher in
// tests/reliability/signed_release_e2e_test.cpp.
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "support/signature_malleation.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_reader.h"
#include "update/update_run.h"
#include "util/base64.h"

namespace {

using Route = LoopbackServer::Route;

Ed25519KeyPair NewKey() {
    Ed25519KeyPair pair;
    EXPECT_TRUE(GenerateEd25519KeyPair(pair));
    return pair;
}

class SignedReleaseTest : public ::testing::Test {
  protected:
    SignedReleaseTest() : key(NewKey()) {
        keyed.publicKeys = {EncodeBase64(key.publicKey)};
        // Downloads that fail are not tried again: thousands of them would wait seconds each.
        keyed.retry.pauses.clear();
        keyless.retry.pauses.clear();
    }

    // An entry line for `relative` whose payload `content` is served at `path`; `fields` follow the URL.
    std::string Entry(const std::string& content, const std::string& relative, const std::string& path,
                      const std::string& fields) {
        server.SetRoute(path, Route::Body(content));
        return Md5Text(content) + " " + relative + " " + server.Url(path) + fields;
    }
    std::string SignedEntry(const std::string& content, const std::string& relative,
                            const std::string& path) {
        return Entry(content, relative, path, " sha256=" + Sha256Text(content));
    }

    // The manifest without its signature: page, marker, list (with the serial line when given, and
    // the application line when an id is given).
    static std::string Body(const std::vector<std::string>& lines, uint64_t serial,
                            const std::string& appId = std::string()) {
        std::string text = "<html><body>news</body></html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
        if (serial != 0) {
            text += SerialLine(serial) + "\r\n";
        }
        if (!appId.empty()) {
            text += AppIdLine(appId) + "\r\n";
        }
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        return text + "[FILE_LIST_END]\r\n";
    }
    static std::string Signed(const std::string& body, const Ed25519KeyPair& by) {
        std::string signature;
        EXPECT_TRUE(SignEd25519(by, CreateReleaseCrypto()->Sha256(body.data(), body.size()), signature));
        return body + SignatureLine(signature) + "\r\n";
    }

    void Run(const LauncherDir& launcher, const std::string& manifest, const UpdateRunSettings& settings) {
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }

    int Requested(const std::string& path) const {
        int count = 0;
        for (const auto& request : server.Requests()) {
            count += request.path == path;
        }
        return count;
    }

    Ed25519KeyPair key;
    UpdateRunSettings keyed;
    UpdateRunSettings keyless;  // the test build compiles no keys in
    LoopbackServer server;
    RecordingWindow window;
};

TEST_F(SignedReleaseTest, ALauncherWithKeysInstallsASignedRelease) {
    ASSERT_TRUE(keyless.publicKeys.empty());
    LauncherDir launcher;
    launcher.Write("app/old.txt", "old");
    const std::string manifest = Signed(Body({SignedEntry("new", "app/old.txt", "/s/old"),
                                              SignedEntry("made", "sub\\dir/made.bin", "/s/made")},
                                             7),
                                        key);
    Run(launcher, manifest, keyed);

    EXPECT_EQ(launcher.Read("app/old.txt"), "new");
    EXPECT_EQ(launcher.Read("sub/dir/made.bin"), "made");
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
}

TEST_F(SignedReleaseTest, ALargeSignedManifestIsAcceptedWhole) {
    // Far beyond the 64 KiB a signed message may have: the signature is over the digest.
    LauncherDir launcher;
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        lines.push_back(Md5Text("x") + " current/" + std::to_string(i) +
                        ".txt http://127.0.0.1:1/never sha256=" + std::string(64, 'a'));
    }
    lines.push_back(SignedEntry("last", "last.txt", "/large/last"));
    const std::string manifest = Signed(Body(lines, 1), key);
    ASSERT_GT(manifest.size(), 300000u);
    Run(launcher, manifest, keyed);
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
    EXPECT_EQ(launcher.Read("last.txt"), "last");
}

TEST_F(SignedReleaseTest, KeysForARollAcceptEitherSignature) {
    const Ed25519KeyPair next = NewKey();
    UpdateRunSettings both;
    both.publicKeys = {EncodeBase64(next.publicKey), "not base64 at all", EncodeBase64(key.publicKey)};
    for (const Ed25519KeyPair* signer : std::vector<const Ed25519KeyPair*>{&key, &next}) {
        LauncherDir launcher;
        Run(launcher, Signed(Body({SignedEntry("x", "x.txt", "/roll/x")}, 1), *signer), both);
        EXPECT_EQ(launcher.Read("x.txt"), "x");
    }
}

TEST_F(SignedReleaseTest, AFileIsInstalledOnlyWhenItsSha256MatchesToo) {
    struct Case {
        std::string name;
        std::string fields;  // after the URL of an entry whose payload is "payload"
        bool installed;
        bool fetched;  // an entry without a well-formed SHA-256 could never be installed
    };
    const std::string right = Sha256Text("payload");
    std::string wrong = right;
    wrong[10] = wrong[10] == '0' ? '1' : '0';
    std::string upper = right;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const Case cases[] = {
        {"matching", " sha256=" + right, true, true},
        {"after another field", " mode=644 sha256=" + right, true, true},
        {"one digit off", " sha256=" + wrong, false, true},
        {"upper case", " sha256=" + upper, false, false},
        {"cut short", " sha256=" + right.substr(0, 63), false, false},
        {"not hexadecimal", " sha256=" + right.substr(0, 63) + "g", false, false},
        {"absent", "", false, false},
        {"empty", " sha256=", false, false},
    };
    keyed.runLog = true;
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        launcher.Write("f.txt", "before");
        const std::string path = "/strong/" + std::to_string(i++);
        window.events.clear();
        Run(launcher, Signed(Body({Entry("payload", "f.txt", path, c.fields)}, 1), key), keyed);
        EXPECT_EQ(launcher.Read("f.txt"), c.installed ? "payload" : "before");
        EXPECT_FALSE(launcher.Exists("f.txt.lorvane-new"));
        EXPECT_EQ(Requested(path), c.fetched ? 1 : 0);
        // Refused before the download or after it, the user and the log are told the same.
        EXPECT_EQ(window.FileReports().at(1), "downloading f.txt");
        EXPECT_EQ(window.FileReports().back(), c.installed ? "done f.txt" : "failed f.txt");
        EXPECT_NE(launcher.Read("data/last-run.log")
                      .find(c.installed ? "\nupdated f.txt\n"
                                        : "\nfailed f.txt: the download does not match the SHA-256 of its "
                                          "signed entry, or the entry has none\n"),
                  std::string::npos);
    }
}

TEST_F(SignedReleaseTest, WithDownloadsInFlightEachEntryIsVouchedForOnItsOwn) {
    keyed.parallelDownloads = 3;
    std::string wrong = Sha256Text("b new");
    wrong[10] = wrong[10] == '0' ? '1' : '0';
    LauncherDir launcher;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        launcher.Write(name, "before");
    }
    Run(launcher,
        Signed(
            Body({SignedEntry("a new", "a.txt", "/p/a"), Entry("b new", "b.txt", "/p/b", " sha256=" + wrong),
                  Entry("c new", "c.txt", "/p/c", ""), SignedEntry("d new", "d.txt", "/p/d")},
                 1),
            key),
        keyed);
    EXPECT_EQ(launcher.Read("a.txt"), "a new");
    EXPECT_EQ(launcher.Read("b.txt"), "before");
    EXPECT_EQ(launcher.Read("c.txt"), "before");
    EXPECT_EQ(launcher.Read("d.txt"), "d new");
    EXPECT_EQ(Requested("/p/b"), 1);
    EXPECT_EQ(Requested("/p/c"), 0);  // without a SHA-256 it could never be installed
}

TEST_F(SignedReleaseTest, ACurrentFileNeedsNoSha256) {
    // Only a download must be vouched for: a file that already matches its MD5 is left as it is.
    LauncherDir launcher;
    launcher.Write("f.txt", "payload");
    keyed.runLog = true;
    Run(launcher, Signed(Body({Entry("payload", "f.txt", "/current/f", "")}, 1), key), keyed);
    EXPECT_EQ(Requested("/current/f"), 0);
    EXPECT_NE(launcher.Read("data/last-run.log").find("\ncurrent f.txt\n"), std::string::npos);
}

TEST_F(SignedReleaseTest, TheSerialMayStayButNotGoBack) {
    struct Case {
        std::string name;
        uint64_t kept;  // the serial of the signed manifest the last run kept; 0: an unsigned one
        uint64_t served;
        bool accepted;
    };
    const Case cases[] = {
        {"newer", 4, 5, true},
        {"the same release again", 5, 5, true},
        {"older", 5, 4, false},
        {"first signed release after unsigned ones", 0, 1, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        const std::string kept = c.kept != 0 ? Signed(Body({"// kept"}, c.kept), key) : Body({"// kept"}, 0);
        launcher.Write("data/main.htm", kept);
        const std::string path = "/serial/" + std::to_string(i++);
        const std::string served = Signed(Body({SignedEntry("n", "n.txt", path)}, c.served), key);
        Run(launcher, served, keyed);
        EXPECT_EQ(launcher.Read("data/main.htm"), c.accepted ? served : kept);
        EXPECT_EQ(launcher.Exists("n.txt"), c.accepted);
        EXPECT_EQ(Requested(path), c.accepted ? 1 : 0);
    }
}

// One key signs two applications, "editor" and "viewer". A launcher built for one takes only
// manifests signed for it; a keyed launcher built without an id takes any, as before ids existed; a
// launcher without keys reads none of it.
TEST_F(SignedReleaseTest, ALauncherWithAnApplicationIdTakesOnlyManifestsNamingIt) {
    struct Case {
        std::string name;
        std::vector<std::string> appLines;  // after the serial line, inside the signed part
        bool signedForEditor;               // taken by the launcher built for "editor"
    };
    const Case cases[] = {
        {"naming the launcher's id", {AppIdLine("editor")}, true},
        {"naming another application", {AppIdLine("viewer")}, false},
        {"naming none", {}, false},
        {"naming it twice", {AppIdLine("editor"), AppIdLine("editor")}, false},
        {"naming it and another", {AppIdLine("editor"), AppIdLine("viewer")}, false},
        {"naming it in another case", {AppIdLine("Editor")}, false},
        {"naming it with a trailing space", {AppIdLine("editor ")}, false},
    };
    UpdateRunSettings editor = keyed;
    editor.appId = "editor";
    UpdateRunSettings anyApplication = keyed;
    ASSERT_TRUE(anyApplication.appId.empty()) << "the test build compiles no id in";
    UpdateRunSettings keylessEditor = keyless;
    keylessEditor.appId = "editor";
    const struct {
        const char* name;
        const UpdateRunSettings* settings;
    } launchers[] = {
        {"keyed, built for editor", &editor},
        {"keyed, built for no application", &anyApplication},
        {"without keys, built for editor", &keylessEditor},
    };
    int i = 0;
    for (const Case& c : cases) {
        for (const auto& launcherKind : launchers) {
            SCOPED_TRACE(c.name + std::string(", ") + launcherKind.name);
            LauncherDir launcher;
            const std::string path = "/app/" + std::to_string(i++);
            std::vector<std::string> lines = c.appLines;
            lines.push_back(SignedEntry("n", "n.txt", path));
            const std::string served = Signed(Body(lines, 5), key);
            Run(launcher, served, *launcherKind.settings);
            const bool taken = launcherKind.settings != &editor || c.signedForEditor;
            EXPECT_EQ(launcher.Exists("data/main.htm"), taken);
            EXPECT_EQ(launcher.Exists("n.txt"), taken);
            EXPECT_EQ(Requested(path), taken ? 1 : 0);
        }
    }
}

// The fault an id prevents: "viewer"'s correctly signed manifest, with a higher serial, served at
// "editor"'s path. A launcher built for "editor" installs nothing and keeps nothing of it, so
// editor's next release still installs; one built for no application installs viewer's files and
// then refuses editor's own release as older.
TEST_F(SignedReleaseTest, AnotherApplicationsManifestServedInItsPlaceLeavesNoTrace) {
    UpdateRunSettings editor = keyed;
    editor.appId = "editor";
    const struct {
        const char* name;
        const UpdateRunSettings* settings;
        bool boundToEditor;
    } launchers[] = {{"built for editor", &editor, true}, {"built for no application", &keyed, false}};
    int i = 0;
    for (const auto& l : launchers) {
        SCOPED_TRACE(l.name);
        const std::string run = std::to_string(i++);
        LauncherDir launcher;
        const std::string first =
            Signed(Body({SignedEntry("editor 1", "app.txt", "/e1/" + run)}, 3, "editor"), key);
        Run(launcher, first, *l.settings);
        ASSERT_EQ(launcher.Read("app.txt"), "editor 1");

        const std::string viewer = Signed(Body({SignedEntry("viewer 50", "app.txt", "/v50/" + run),
                                                SignedEntry("v", "viewer.txt", "/v/" + run)},
                                               50, "viewer"),
                                          key);
        Run(launcher, viewer, *l.settings);
        EXPECT_EQ(launcher.Read("app.txt"), l.boundToEditor ? "editor 1" : "viewer 50");
        EXPECT_EQ(launcher.Exists("viewer.txt"), !l.boundToEditor);
        EXPECT_EQ(launcher.Read("data/main.htm"), l.boundToEditor ? first : viewer);
        EXPECT_EQ(Requested("/v50/" + run), l.boundToEditor ? 0 : 1);

        const std::string next =
            Signed(Body({SignedEntry("editor 2", "app.txt", "/e2/" + run)}, 4, "editor"), key);
        Run(launcher, next, *l.settings);
        EXPECT_EQ(launcher.Read("app.txt"), l.boundToEditor ? "editor 2" : "viewer 50");
        EXPECT_EQ(launcher.Read("data/main.htm"), l.boundToEditor ? next : viewer);
    }
}

TEST_F(SignedReleaseTest, AKeptManifestOfAnotherApplicationSetsNoLowerBound) {
    // Kept by this install while its launcher was built for no application: never editor's release,
    // so its serial must not hold editor's back.
    UpdateRunSettings editor = keyed;
    editor.appId = "editor";
    struct Case {
        std::string name;
        std::string kept;
        bool accepted;  // editor's release with serial 4
    };
    const Case cases[] = {
        {"another application's, higher", Signed(Body({"// kept"}, 50, "viewer"), key), true},
        {"no application's, higher", Signed(Body({"// kept"}, 50), key), true},
        {"editor's own, higher", Signed(Body({"// kept"}, 50, "editor"), key), false},
        {"editor's own, lower", Signed(Body({"// kept"}, 3, "editor"), key), true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        launcher.Write("data/main.htm", c.kept);
        const std::string path = "/floor/" + std::to_string(i++);
        const std::string served = Signed(Body({SignedEntry("n", "n.txt", path)}, 4, "editor"), key);
        Run(launcher, served, editor);
        EXPECT_EQ(launcher.Read("data/main.htm"), c.accepted ? served : c.kept);
        EXPECT_EQ(launcher.Exists("n.txt"), c.accepted);
    }
}

TEST_F(SignedReleaseTest, ASecondEncodingOfTheSignatureIsRefused) {
    LauncherDir launcher;
    const std::string served = Signed(Body({SignedEntry("n", "n.txt", "/malleated/n")}, 1), key);
    size_t signedSize = 0;
    std::string signature;
    ASSERT_TRUE(SplitSignature(served, signedSize, signature));
    const std::string malleated =
        served.substr(0, signedSize) + SignatureLine(WithSPlusGroupOrder(signature)) + "\r\n";
    Run(launcher, malleated, keyed);
    EXPECT_FALSE(launcher.Exists("data/main.htm"));
    EXPECT_FALSE(launcher.Exists("n.txt"));
    EXPECT_EQ(Requested("/malleated/n"), 0);
}

TEST_F(SignedReleaseTest, AKeptManifestNoKeySignedSetsNoLowerBound) {
    // An older launcher without keys may have kept whatever answered it, serial included.
    LauncherDir launcher;
    const std::string forged = Signed(Body({"// forged"}, 999), NewKey());
    launcher.Write("data/main.htm", forged);
    Run(launcher, Signed(Body({SignedEntry("n", "n.txt", "/bound/n")}, 2), key), keyed);
    EXPECT_EQ(launcher.Read("n.txt"), "n");
}

TEST_F(SignedReleaseTest, AKeptManifestLargerThanAFetchTakesSetsNoLowerBound) {
    // No run keeps more than a manifest fetch takes; a larger file in its place (planted, or grown
    // on a failing disk) is never read whole, whatever it holds.
    UpdateRunSettings settings = keyed;
    settings.limits.textMaxBytes = 64 * 1024;
    const struct {
        const char* name;
        size_t keptSize;
        bool accepted;
    } cases[] = {
        {"just within the limit", settings.limits.textMaxBytes, false},
        {"one byte beyond it", settings.limits.textMaxBytes + 1, true},
        {"far beyond it", 16 * settings.limits.textMaxBytes, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        // A later release, signed by the launcher's own key: within the limit it is the lower bound.
        const std::string body = Body({"// kept"}, 50);
        const size_t unpadded = Signed("<!---->" + body, key).size();
        const std::string kept =
            Signed("<!--" + std::string(c.keptSize - unpadded, 'p') + "-->" + body, key);
        ASSERT_EQ(kept.size(), c.keptSize);
        launcher.Write("data/main.htm", kept);
        const std::string path = "/kept-size/" + std::to_string(i++);
        Run(launcher, Signed(Body({SignedEntry("n", "n.txt", path)}, 2), key), settings);
        EXPECT_EQ(launcher.Exists("n.txt"), c.accepted);
    }
}

TEST_F(SignedReleaseTest, ALauncherWithoutKeysReadsASignedManifestAsTheUnsignedOne) {
    const std::vector<std::pair<std::string, std::string>> release = {
        {"a.txt", "alpha"}, {"dir/b.bin", std::string(3000, 'b')}, {"c.txt", "current"}};
    std::vector<std::string> unsignedLines;
    std::vector<std::string> signedLines;
    for (const auto& [path, content] : release) {
        unsignedLines.push_back(Entry(content, path, "/plain/" + path, ""));
        signedLines.push_back(SignedEntry(content, path, "/signed/" + path));
    }
    // A wrong SHA-256 means nothing to a launcher without keys.
    signedLines.push_back(Entry("no strong digest", "d.txt", "/signed/d.txt", " sha256=00"));
    unsignedLines.push_back(Entry("no strong digest", "d.txt", "/plain/d.txt", ""));

    LauncherDir plain;
    LauncherDir signedCopy;
    for (const LauncherDir* launcher : {&plain, &signedCopy}) {
        launcher->Write("a.txt", "old");
        launcher->Write("c.txt", "current");
    }
    const std::string signedManifest = Signed(Body(signedLines, 3), key);
    Run(plain, Body(unsignedLines, 0), keyless);
    const std::vector<std::string> plainEvents = window.events;
    window.events.clear();
    Run(signedCopy, signedManifest, keyless);

    EXPECT_EQ(signedCopy.FilesUnder(""), plain.FilesUnder(""));
    for (const std::string& file : plain.FilesUnder("")) {
        if (file != "data/main.htm") {
            EXPECT_EQ(signedCopy.Read(file), plain.Read(file)) << file;
        }
    }
    EXPECT_EQ(signedCopy.Read("data/main.htm"), signedManifest);
    EXPECT_EQ(window.events, plainEvents);
    for (const auto& [path, content] : release) {
        EXPECT_EQ(Requested("/plain/" + path), Requested("/signed/" + path)) << path;
    }
}

}  // namespace
