// lorvane-publish verify against sites the tool built, served on the loopback server: what the launcher
// would find wrong with a site, one line per problem; and, with the maker's public keys, the manifest's
// signature and every payload's SHA-256, as a launcher built with those keys checks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "signing/signing_key.h"
#include "support/loopback_server.h"
#include "support/shell_command.h"
#include "support/signature_malleation.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_reader.h"
#include "util/md5_digest.h"

namespace fs = std::filesystem;

namespace {

// Uses the environment the test was started with. Runs of verify over HTTP go through
// VerifyTest::Verify instead, which first drops the proxy variables.
ShellOutcome RunTool(const std::vector<std::string>& args) {
    return RunProgram(LORVANE_PUBLISH_EXE, args);
}

std::string Md5Of(const std::string& path) {
    CMd5Digest md5;
    // Starts as an empty string, so the function has a terminated text to return whatever
    // DigestFile writes.
    char text[52] = "";
    md5.DigestFile(path.c_str(), text);
    return text;
}

std::string Sha256Of(const std::string& path) {
    std::string digest;
    // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, so they compile
    // in void functions only. A file that cannot be read is reported here with its path, and the
    // caller goes on with whatever digest holds.
    EXPECT_TRUE(CreateReleaseCrypto()->DigestFileSha256(path, digest)) << path;
    return digest;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A site built by the tool, served on the loopback server, verified by the tool over HTTP.
class VerifyTest : public TempDirTest {
  protected:
    void SetUp() override {
        dir.WriteFile("release/app.exe", std::string(20000, 'A'));
        dir.WriteFile("release/data/readme.txt", "read me\n");
        dir.WriteFile("release/lib/core.dll", std::string(50000, 'C'));
        // The payload URLs in the manifest start with the server's own address, so the server must
        // have its address before there is a site to serve. The pattern "*.dll" matches
        // lib/core.dll alone, which is why that file's payload is looked up with zip set to true.
        std::vector<std::string> build = {"build",        Release(), Out(),  "--base-url",
                                          server.Url(""), "--zip",   "*.dll"};
        // Called from SetUp, when the object is fully constructed, so an override in a derived
        // fixture is the one that runs. A call from the fixture's constructor would get this
        // class's empty list.
        const std::vector<std::string> signing = SigningOptions();
        build.insert(build.end(), signing.begin(), signing.end());
        ShellOutcome built = RunTool(build);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // verify a site that was not built.
        ASSERT_EQ(built.exitCode, 0) << built.output;
        server.ServeDirectory(Out());
    }
    // Extra arguments for the build in SetUp. The empty list publishes an unsigned site; derived
    // fixtures return the key and, where wanted, the application id.
    virtual std::vector<std::string> SigningOptions() const { return {}; }

    // The tool without any proxy setting of the test's environment: the server is on loopback.
    ShellOutcome Verify(const std::vector<std::string>& extra = {}) {
        // The program run is env, which takes each "-u NAME" as a variable to leave out and then
        // starts the tool. Variable names are case-sensitive, so both spellings are listed. The
        // options must stand before the tool's path, because env hands everything after that path
        // to the tool.
        std::vector<std::string> args = {"-u",
                                         "http_proxy",
                                         "-u",
                                         "HTTP_PROXY",
                                         "-u",
                                         "https_proxy",
                                         "-u",
                                         "HTTPS_PROXY",
                                         "-u",
                                         "all_proxy",
                                         "-u",
                                         "ALL_PROXY",
                                         LORVANE_PUBLISH_EXE,
                                         "verify",
                                         ManifestUrl()};
        // Appended after the URL, so these reach verify as its own options and are not read by
        // env.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram("env", args);
    }
    std::string Release() const { return dir.Path("release"); }
    std::string Out() const { return dir.Path("out"); }
    // The path names the file out/tv/main.asp that the build wrote; the query is part of the
    // request but not of the file name. Tests that change the manifest write that file and leave
    // this URL as it is.
    std::string ManifestUrl() const { return server.Url("/tv/main.asp?flag=u&Ver=201"); }
    // Gives a path relative to the temporary directory. The name is the MD5 of the file in
    // release/ as it is now, also for a zipped payload, where it is not the digest of the archive.
    // A test that changes or deletes a release file must therefore ask for the old payload's name
    // first.
    std::string Payload(const std::string& relative, bool zip = false) const {
        return "out/files/" + Md5Of(dir.Path("release/" + relative)) + (zip ? ".zip" : "");
    }

    LoopbackServer server;
};

TEST_F(VerifyTest, ASiteThatIsRightVerifies) {
    ShellOutcome outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "3 of 3 entries verified, 0 problems\n");
    // The manifest was asked for as the launcher asks for it.
    std::vector<LoopbackServer::Request> requests = server.Requests();
    // One request for the manifest and one for each of the three payloads, so nothing is fetched
    // twice. It is an ASSERT because the next lines index into the list.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/tv/main.asp?flag=u&Ver=201");
    EXPECT_EQ(requests[0].Header("User-Agent"), "myie");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
}

TEST_F(VerifyTest, EveryPayloadProblemIsOneLine) {
    fs::remove(dir.Path(Payload("app.exe")));                    // missing: the server's 404 page comes
    dir.WriteFile(Payload("data/readme.txt"), "read me too\n");  // changed after publishing
    // The text starts with the two letters a zip archive starts with, so a look at those alone
    // would not find the problem.
    dir.WriteFile(Payload("lib/core.dll", true), "PK but no archive");
    ShellOutcome outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    // The server's answer is told, not the digest of its error page.
    EXPECT_TRUE(Contains(outcome.output, "PROBLEM: line 6: app.exe: the payload at " + server.Url("/files/") +
                                             Md5Of(dir.Path("release/app.exe")) +
                                             " cannot be downloaded: the server answered HTTP 404"))
        << outcome.output;
    EXPECT_FALSE(Contains(outcome.output, "app.exe: the payload at " + server.Url("/files/") +
                                              Md5Of(dir.Path("release/app.exe")) + " does not match"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "PROBLEM: line 7: data\\readme.txt: the payload at "))
        << outcome.output;
    // "read me too\n" is 12 bytes where "read me\n" was published with 8. The message gives the
    // size that was received.
    EXPECT_TRUE(Contains(outcome.output, "(12 bytes received; a changed file")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "PROBLEM: line 8: lib\\core.dll: the payload at "))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "is not a zip archive the launcher can unpack")) << outcome.output;
    // The three problems are told in one run: a bad payload does not stop the check of the entries
    // after it.
    EXPECT_TRUE(Contains(outcome.output, "0 of 3 entries verified, 3 problems\n")) << outcome.output;

    ShellOutcome json = Verify({"--json"});
    EXPECT_EQ(json.exitCode, 1);
    // QueryJson evaluates a Python expression with d as the parsed output, so the expected text
    // below is in Python's print format.
    ShellOutcome fields = QueryJson(json.output,
                                    "d['accepted'], d['entries'], d['verified'], "
                                    "[(p['line'], p['path']) for p in d['problems']]");
    // "accepted" stays True because the manifest itself is in order and only its payloads are
    // wrong. The paths print inside tuples, where Python doubles the backslash, and the C++
    // literal doubles it again: one backslash in the path becomes four here.
    EXPECT_EQ(fields.output, "True 3 0 [(6, 'app.exe'), (7, 'data\\\\readme.txt'), (8, 'lib\\\\core.dll')]\n")
        << json.output;
}

// Any answer but a success is refused by the launcher whatever its body, a body that happens to
// match included.
TEST_F(VerifyTest, APayloadAnsweredWithAnErrorStatusIsThatStatus) {
    const std::string app = Md5Of(dir.Path("release/app.exe"));
    for (int status : {403, 410, 500, 503}) {
        SCOPED_TRACE(status);
        // The body is app.exe's exact content, so its MD5 would match and the status is all that
        // can fail the entry. The route takes the place of the file in the served directory, and
        // each turn of the loop sets it anew.
        server.SetRoute("/files/" + app, LoopbackServer::Route::Body(std::string(20000, 'A'), status));
        const ShellOutcome outcome = Verify();
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output,
                             "PROBLEM: line 6: app.exe: the payload at " + server.Url("/files/" + app) +
                                 " cannot be downloaded: the server answered HTTP " + std::to_string(status)))
            << outcome.output;
        // The other two payloads still come from the directory and verify, which shows that the
        // failure stays with one entry.
        EXPECT_TRUE(Contains(outcome.output, "2 of 3 entries verified, 1 problem\n")) << outcome.output;
    }
}

// A site must be signed and checked: a pipeline that drops its keys, or a site published unsigned,
// must not pass.
TEST_F(VerifyTest, RequiringASignatureFailsAnUnsignedManifest) {
    // The same site passes without the option, so the failure that follows comes from
    // --require-signature alone.
    EXPECT_EQ(Verify().exitCode, 0);
    ShellOutcome outcome = Verify({"--require-signature"});
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "PROBLEM: " + ManifestUrl() +
                                             ": the manifest is not signed, and --require-signature asks "
                                             "for a signed one"))
        << outcome.output;
    // The missing signature is a problem of the manifest and not of an entry: the payloads are
    // still fetched and all 3 count as verified, yet the exit code is 1.
    EXPECT_TRUE(Contains(outcome.output, "3 of 3 entries verified, 1 problem\n")) << outcome.output;
}

TEST_F(VerifyTest, AManifestThatIsAnErrorPageOrMissingIsAProblem) {
    // Set without the query, this route still answers the request for ManifestUrl(), which has
    // one.
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("<html><h1>404 Not Found</h1></html>", 404));
    ShellOutcome outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "the answer is not a manifest")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "0 of 0 entries verified, 1 problem\n")) << outcome.output;

    // The second bad manifest comes with a success status and has the [HTML_END] mark, but no file
    // list after it.
    dir.WriteFile("out/tv/main.asp", "x[HTML_END]\r\n" + std::string(300, 'l') + "\r\n");
    // Without this the route would go on hiding the file just written, and verify would see the
    // 404 page again.
    server.RemoveRoute("/tv/main.asp");
    outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "no line begins with \"[FILE_LIST_BEGIN]\"")) << outcome.output;

    // A URL that is not HTTP is a mistake in the command line, exit code 2. Problems found in a
    // site give 1, so a script can tell the two apart.
    ShellOutcome usage = RunTool({"verify", "ftp://example/x"});
    EXPECT_EQ(usage.exitCode, 2) << usage.output;
}

TEST_F(VerifyTest, EntriesTheLauncherWouldSkipAreProblemsToo) {
    const std::string app = Md5Of(dir.Path("release/app.exe"));
    dir.WriteFile("out/tv/main.asp", "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + app + " app.exe " +
                                         server.Url("/files/" + app) + "\r\n" + app + " ..\\evil.exe " +
                                         server.Url("/files/" + app) +
                                         "\r\n//lorvane-remove OLD old.txt\r\n[FILE_LIST_END]\r\n");
    ShellOutcome outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "PROBLEM: line 4: ")) << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "skipped by the launcher")) << outcome.output;
    EXPECT_TRUE(
        Contains(outcome.output, "PROBLEM: line 5: //lorvane-remove OLD old.txt: removal line ignored"))
        << outcome.output;
    EXPECT_TRUE(Contains(outcome.output, "1 of 2 entries verified, 2 problems\n")) << outcome.output;
}

// The paragraph of docs/publishing.md that holds `marker`: the text between the blank lines around it.
std::string DocParagraph(const std::string& marker) {
    std::ifstream in(LORVANE_PUBLISHING_DOC, std::ios::binary);
    const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first occurrence decides the paragraph, so a marker must not appear in the document
    // before the paragraph it stands for.
    const size_t at = doc.find(marker);
    if (at == std::string::npos) {
        // An empty result means that the marker is not in the document; the caller asserts on it,
        // so a renamed field is reported by its marker.
        return std::string();
    }
    const size_t start = doc.rfind("\n\n", at);
    const size_t end = doc.find("\n\n", at);
    // A paragraph at the very start or end of the document has no blank line on that side and runs
    // to the edge of the text. With blank lines found at 100 and 160, the result is the 60
    // characters from 100 on, the leading line ends included.
    return doc.substr(start == std::string::npos ? 0 : start,
                      end == std::string::npos ? std::string::npos : end - start);
}

// Every field a command's --json prints is named in the paragraph that documents that command's JSON,
// the one that names `marker` (a field only that command has).
TEST_F(VerifyTest, TheDocsNameEveryJsonFieldOfEveryCommand) {
    // The build goes into a directory of its own, "again", so that the site being served is left
    // as SetUp made it for the commands after it.
    const struct {
        std::vector<std::string> args;
        std::string marker;
    } commands[] = {
        {{"build", Release(), dir.Path("again"), "--base-url", server.Url(""), "--json"}, "`newPayloads`"},
        {{"check", dir.Path("out/tv/main.asp"), "--json"}, "`neverInstalled`"},
        {{"prune", Out(), "--json"}, "`freed`"},
        {{"verify", ManifestUrl(), "--json"}, "`verified`"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.args[0]);
        // verify has to run without the proxy variables, so it goes through Verify, which supplies
        // the URL itself. Of that row's args only the first word is used.
        const ShellOutcome json = c.args[0] == "verify" ? Verify({"--json"}) : RunTool(c.args);
        // Only the keys of the outermost object are listed; fields inside nested objects are not
        // looked up in the document.
        const ShellOutcome keys = QueryJson(json.output, "' '.join(d.keys())");
        ASSERT_EQ(keys.exitCode, 0) << json.output;
        const std::string paragraph = DocParagraph(c.marker);
        ASSERT_FALSE(paragraph.empty()) << c.marker;
        std::string key;
        // Keys are split at the spaces, and the newline that ends the output closes the last one:
        // "a b\n" checks a, then b.
        for (char byte : keys.output) {
            if (byte != ' ' && byte != '\n') {
                key += byte;
                continue;
            }
            // The backquotes are part of the search, so a key is not taken as found because a
            // longer field name contains it.
            EXPECT_TRUE(Contains(paragraph, "`" + key + "`")) << key << " is not in:" << paragraph;
            key.clear();
        }
    }
}

TEST_F(VerifyTest, PruneRemovesWhatOldReleasesAloneUsedAndTheSiteStillVerifies) {
    // The names of the first release's payloads are taken now, because Payload hashes the files in
    // release/, which are about to change or go.
    const std::string firstReadme = Payload("data/readme.txt");
    const std::string droppedCore = Payload("lib/core.dll", true);
    const std::string app = Payload("app.exe");
    // The second release changes one file and drops another.
    dir.WriteFile("release/data/readme.txt", "read me, version 2\n");
    fs::remove_all(dir.Path("release/lib"));
    // Building into the same Out() adds a second release to its history. app.exe is unchanged, so
    // both releases share its payload.
    ASSERT_EQ(RunTool({"build", Release(), Out(), "--base-url", server.Url("")}).exitCode, 0);
    // The same call as for firstReadme, but it now hashes the new text and so gives another name.
    const std::string secondReadme = Payload("data/readme.txt");
    dir.WriteFile("out/files/notes.txt", "put there by hand");

    ShellOutcome kept = RunTool({"prune", Out()});  // the default keeps three releases: both
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_TRUE(
        Contains(kept.output, "removed 0 payloads, 0 B freed; kept those of the last 2 of 2 releases"))
        << kept.output;

    // With one release kept, the old readme and the zipped core.dll are used by no kept release.
    // app.exe belongs to the second release too and has to stay.
    ShellOutcome dry = RunTool({"prune", Out(), "--keep", "1", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.output;
    // substr(4) cuts the leading "out/", since the tool names payloads relative to the site. The 8
    // B are the first release's "read me\n".
    EXPECT_TRUE(Contains(dry.output, "would remove " + firstReadme.substr(4) + " (8 B)\n")) << dry.output;
    // No size is checked here, because the size of the zip archive depends on how it was packed.
    EXPECT_TRUE(Contains(dry.output, "would remove " + droppedCore.substr(4))) << dry.output;
    EXPECT_TRUE(Contains(dry.output, "dry run: would remove 2 payloads")) << dry.output;
    EXPECT_TRUE(dir.Exists(firstReadme) && dir.Exists(droppedCore)) << "a dry run removes nothing";

    ShellOutcome pruned = RunTool({"prune", Out(), "--keep", "1", "--json"});
    EXPECT_EQ(pruned.exitCode, 0) << pruned.output;
    ShellOutcome fields = QueryJson(pruned.output,
                                    "d['releases'], d['keep'], sorted(p['payload'] for p in d['removed']), "
                                    "d['unknown'], d['done']");
    // The fields read: 2 releases, 1 kept, the removed names, 1 unknown file (notes.txt) and done.
    // The names follow from digests, so the expected order is worked out by comparing them, as
    // sorted() does on the other side. substr(10) cuts "out/files/" and leaves the bare name.
    EXPECT_EQ(fields.output,
              "2 1 " +
                  std::string(firstReadme < droppedCore
                                  ? "['" + firstReadme.substr(10) + "', '" + droppedCore.substr(10) + "']"
                                  : "['" + droppedCore.substr(10) + "', '" + firstReadme.substr(10) + "']") +
                  " 1 True\n")
        << pruned.output;
    EXPECT_FALSE(dir.Exists(firstReadme));
    EXPECT_FALSE(dir.Exists(droppedCore));
    EXPECT_TRUE(dir.Exists(app));
    EXPECT_TRUE(dir.Exists(secondReadme));
    EXPECT_TRUE(dir.Exists("out/files/notes.txt")) << "a file the history does not name stays";
    EXPECT_TRUE(dir.Exists("out/publish-history.txt"));

    // Run after the real prune: the two entries of the second release, app.exe and the new readme,
    // must still find their payloads.
    ShellOutcome verified = Verify();
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_EQ(verified.output, "2 of 2 entries verified, 0 problems\n");

    // Zero and a word that is no number are mistakes in the command line and exit with 2. A
    // directory without a publish history, below, is a failure of the work itself and exits with
    // 1.
    EXPECT_EQ(RunTool({"prune", Out(), "--keep", "0"}).exitCode, 2);
    EXPECT_EQ(RunTool({"prune", Out(), "--keep", "many"}).exitCode, 2);
    ShellOutcome noHistory = RunTool({"prune", dir.Path("release")});
    EXPECT_EQ(noHistory.exitCode, 1) << noHistory.output;
    EXPECT_TRUE(Contains(noHistory.output, "no publish history")) << noHistory.output;
}

// The first published MD5 collision: two 128-byte blocks with one MD5 digest and two SHA-256 digests.
const char kCollidingBlockA[] =
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a085125e8"
    "f7"
    "cdc99fd91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0e99f33420f577ee8ce"
    "54b67080a80d1ec69821bcb6a8839396f9652b6ff72a70";
// As long as block A, so swapping the two changes neither the MD5 nor the size of the payload.
const char kCollidingBlockB[] =
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a085125e8"
    "f7"
    "cdc99fd91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0e99f33420f577ee8ce"
    "54b67080280d1ec69821bcb6a8839396f965ab6ff72a70";

std::string Bytes(const std::string& hex) {
    std::string bytes;
    // Takes two hex digits at a time: "d131" gives the bytes 0xd1 and 0x31. The bound i + 1 keeps
    // the loop from reading half a pair, so an odd last digit would be dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The public key of RFC 8032's first test vector: a valid key that signed none of these sites.
const char kStrangersKey[] = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";

// The same site signed with the test key (release serial 1), with one more file: the first block of
// the collision, whose payload can be swapped for the second without changing its MD5.
class SignedVerifyTest : public VerifyTest {
  protected:
    void SetUp() override {
        // Written before the base SetUp, because that is where the site is built from release/. A
        // file added afterwards would not be in the manifest.
        dir.WriteFile("release/blocks.bin", Bytes(kCollidingBlockA));
        VerifyTest::SetUp();
    }
    std::vector<std::string> SigningOptions() const override {
        return {"--sign-key", LORVANE_TEST_SIGNING_KEY};
    }

    // Reads the file anew on each call, so it gives the manifest as last changed. Tests that need
    // the published text keep a copy before they edit.
    std::string Manifest() const { return dir.ReadFile("out/tv/main.asp"); }
    // The manifest's line that names `path`, without its line end.
    std::string EntryLine(const std::string& path) const {
        // The path must be in the manifest, written with backslashes. The spaces around it make it
        // match as a whole field and not as part of a URL or a longer name. In "a\r\nD p.exe
        // U\r\n" the match is at 4 and the line end before it at 2, so the line starts at 3 and "D
        // p.exe U" comes back.
        const std::string manifest = Manifest();
        const size_t at = manifest.rfind("\n", manifest.find(" " + path + " ")) + 1;
        return manifest.substr(at, manifest.find("\r\n", at) - at);
    }
    void ReplaceInManifest(const std::string& from, const std::string& to) const {
        std::string manifest = Manifest();
        const size_t at = manifest.find(from);
        // A text that is not there must fail here: the edit would otherwise have no position to
        // work at. The ASSERT leaves this helper only, so the calling test still runs on.
        ASSERT_NE(at, std::string::npos) << from;
        // Only the first occurrence is replaced. An empty `to` deletes the text, so callers who
        // remove a whole line include its "\r\n" in `from`.
        dir.WriteFile("out/tv/main.asp", manifest.replace(at, from.size(), to));
    }
    // Signs the manifest again with the test key, as a maker's own tool would after changing it.
    void SignAgain() const {
        Ed25519KeyPair key;
        std::string error;
        ASSERT_TRUE(ReadSigningKey(LORVANE_TEST_SIGNING_KEY, key, error)) << error;
        const std::string manifest = Manifest();
        size_t signedSize = 0;
        std::string signature;
        // The manifest must still have a well-formed signature line, which this splits off;
        // signedSize is the length of the text before it. The old signature it returns is
        // overwritten below.
        ASSERT_TRUE(SplitSignature(manifest, signedSize, signature));
        const std::string body = manifest.substr(0, signedSize);
        // What is signed is the SHA-256 of the signed part and not the text itself, so the digest
        // must be taken after all edits to the body.
        ASSERT_TRUE(SignEd25519(key, CreateReleaseCrypto()->Sha256(body.data(), body.size()), signature));
        dir.WriteFile("out/tv/main.asp", body + SignatureLine(signature) + "\r\n");
    }
    // Counts since the server started, so a test compares the number before and after a run and
    // does not expect a fixed one.
    size_t PayloadRequests() const {
        size_t count = 0;
        for (const LoopbackServer::Request& request : server.Requests()) {
            // rfind with position 0 can match at the start of the path only, which makes it a test
            // for the prefix "/files/".
            count += request.path.rfind("/files/", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SignedVerifyTest, WithTheRightKeyTheSignatureAndEverySha256Verify) {
    ShellOutcome outcome = Verify({"--public-key", LORVANE_TEST_PUBLIC_KEY});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    // Four entries: the three files of the base fixture and blocks.bin.
    EXPECT_EQ(outcome.output, "4 of 4 entries verified, 0 problems; signature valid (release serial 1)\n");

    // Several keys, as a launcher during a key roll has them: given one by one, as one list, in a file.
    dir.WriteFile("keys.txt", std::string(kStrangersKey) + "\n" + LORVANE_TEST_PUBLIC_KEY + "\n");
    // The key that signed nothing comes first each time, so verify must go on to the next key when
    // one does not match.
    for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
             {"--public-key", kStrangersKey, "--public-key", LORVANE_TEST_PUBLIC_KEY},
             {"--public-key", std::string(kStrangersKey) + ";" + LORVANE_TEST_PUBLIC_KEY},
             {"--public-key-file", dir.Path("keys.txt")},
         }) {
        outcome = Verify(keys);
        EXPECT_EQ(outcome.exitCode, 0) << keys.back() << ": " << outcome.output;
    }

    ShellOutcome json = Verify({"--public-key", LORVANE_TEST_PUBLIC_KEY, "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_EQ(QueryJson(json.output, "d['signature'], d['serial'], d['verified'], d['problems']").output,
              "valid 1 4 []\n")
        << json.output;
}

TEST_F(SignedVerifyTest, WithoutKeysTheSummarySaysTheSignatureWasNotChecked) {
    ShellOutcome outcome = Verify();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    // Without keys the signed site passes on its MD5 digests, as an unsigned one does. The serial
    // is read from the manifest and reported, but nothing vouches for it in this run.
    EXPECT_EQ(outcome.output,
              "4 of 4 entries verified, 0 problems; signed (release serial 1), signature not checked: no "
              "--public-key given\n");
    ShellOutcome json = Verify({"--json"});
    EXPECT_EQ(QueryJson(json.output, "d['signature'], d['serial']").output, "not checked 1\n") << json.output;
}

TEST_F(SignedVerifyTest, RequiringASignatureNeedsItCheckedWithTheKeys) {
    // The manifest is signed this time, so this is another problem than the one an unsigned site
    // gets: a signature that nobody checked does not meet the option.
    ShellOutcome unchecked = Verify({"--require-signature"});
    EXPECT_EQ(unchecked.exitCode, 1) << unchecked.output;
    EXPECT_TRUE(Contains(unchecked.output, "PROBLEM: " + ManifestUrl() +
                                               ": the signature was not checked (no --public-key given), "
                                               "and --require-signature asks for a checked one"))
        << unchecked.output;

    ShellOutcome checked = Verify({"--require-signature", "--public-key", LORVANE_TEST_PUBLIC_KEY});
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    EXPECT_EQ(checked.output, "4 of 4 entries verified, 0 problems; signature valid (release serial 1)\n");

    ShellOutcome rejected = Verify({"--require-signature", "--public-key", kStrangersKey});
    EXPECT_EQ(rejected.exitCode, 1) << rejected.output;
    // A rejected signature counts as one problem; --require-signature does not add a second one
    // for the same cause.
    EXPECT_TRUE(Contains(rejected.output, "0 of 4 entries verified, 1 problem; signature rejected\n"))
        << rejected.output;
}

TEST_F(SignedVerifyTest, AManifestTheKeysDoNotVouchForIsOneProblemAndNothingIsDownloaded) {
    // Kept before any edit, because the steps below rewrite the file on disk and most cases start
    // from this text.
    const std::string signedManifest = Manifest();
    const std::string notByTheKeys =
        "the signature is by none of the given keys, or the manifest changed after it was signed";
    // The signature line is the last one, hence the search from the end. The text up to this
    // offset is the manifest as if it had never been signed.
    const size_t signatureLine = signedManifest.rfind(kSignatureDirective);
    // Signed by the right key, but without the serial line a launcher with keys requires.
    size_t signedSize = 0;
    std::string signature;
    ASSERT_TRUE(SplitSignature(signedManifest, signedSize, signature));
    // L is the order of the Ed25519 base point, so adding it to S leaves the plain verification
    // equation true. Only a check that S is below L, which RFC 8032 requires, can refuse this one:
    // the body and the form of the line are unchanged.
    const std::string malleated =
        signedManifest.substr(0, signedSize) + SignatureLine(WithSPlusGroupOrder(signature)) + "\r\n";
    // Signed again after the serial line is taken out, so the signature is valid and the missing
    // line is the only reason left to refuse the manifest.
    ReplaceInManifest(SerialLine(1) + "\r\n", "");
    SignAgain();
    const std::string withoutSerial = Manifest();
    const struct {
        const char* what;
        std::string manifest;
        std::vector<std::string> keys;
        std::string problem;
    } cases[] = {
        {"signed by another key", signedManifest, {"--public-key", kStrangersKey}, notByTheKeys},
        {"S replaced by S + L", malleated, {"--public-key", LORVANE_TEST_PUBLIC_KEY}, notByTheKeys},
        // A key no maker could have made, which the cryptography library cannot even take.
        {"a key of zeros", signedManifest, {"--public-key", std::string(43, 'A') + "="}, notByTheKeys},
        {"unsigned",
         signedManifest.substr(0, signatureLine),
         {"--public-key", LORVANE_TEST_PUBLIC_KEY},
         "the manifest is not signed"},
        {"no serial line",
         withoutSerial,
         {"--public-key", LORVANE_TEST_PUBLIC_KEY},
         "the signed part has no single well-formed \"//lorvane-serial N\" line"},
        {"the signature line not last",
         signedManifest + "\r\n",
         {"--public-key", LORVANE_TEST_PUBLIC_KEY},
         "the signature line is not the manifest's well-formed last line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("out/tv/main.asp", c.manifest);
        // The server's log grows over the cases, so each one starts from its own count.
        const size_t payloadsBefore = PayloadRequests();
        ShellOutcome outcome = Verify(c.keys);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, "PROBLEM: " + ManifestUrl() + ": " + c.problem +
                                                 ": a launcher built with these keys updates nothing\n"))
            << outcome.output;
        // The entries are still counted, 4 of them, but none is checked once the manifest is
        // refused.
        EXPECT_TRUE(Contains(outcome.output, "0 of 4 entries verified, 1 problem; signature rejected\n"))
            << outcome.output;
        // No payload may be requested for a refused manifest, so the count must not have moved.
        EXPECT_EQ(PayloadRequests(), payloadsBefore);
    }
}

// Each change leaves a site whose MD5 digests all match, which a launcher built without keys installs
// and verify without keys passes; only the signature or the SHA-256 stands in the way.
TEST_F(SignedVerifyTest, TamperingThatOnlyTheSignatureOrTheSha256Catches) {
    const std::string original = Manifest();
    // release/blocks.bin is not touched by this test, so the name stays that of the published
    // payload while its content is swapped.
    const std::string blocks = Payload("blocks.bin");
    // Each tamper is a function that runs in its turn of the loop, when the site has been
    // restored, and not while this table is built. The line numbers are those of the signed site:
    // the serial line moves app.exe from 6 to 7, and blocks.bin follows it at 8.
    const struct {
        const char* what;
        std::function<void()> tamper;
        std::string problem;
    } cases[] = {
        {"a payload swapped, its entry's digests and URL rewritten to match",
         [&] {
             dir.WriteFile("out/files/evil", "a file of someone else's\n");
             const std::string line = EntryLine("data\\readme.txt");
             // The new line is right in itself: the MD5, the URL and the SHA-256 all belong to the
             // swapped file. It is not signed again, so the signature is what gives the change
             // away.
             ReplaceInManifest(line, Md5Of(dir.Path("out/files/evil")) + " data\\readme.txt " +
                                         server.Url("/files/evil") +
                                         " sha256=" + Sha256Of(dir.Path("out/files/evil")));
         },
         "PROBLEM: " + ManifestUrl() + ": the signature is by none of the given keys"},
        {"one byte of the page changed", [&] { ReplaceInManifest("<title>", "<title>!"); },
         "PROBLEM: " + ManifestUrl() + ": the signature is by none of the given keys"},
        {"a payload replaced by another with the same MD5",
         [&] { dir.WriteFile(blocks, Bytes(kCollidingBlockB)); },
         "PROBLEM: line 8: blocks.bin: the payload at " + server.Url("/files/") + blocks.substr(10) +
             " matches the MD5 digest but not the entry's SHA-256"},
        {"a signed entry without its SHA-256",
         [&] {
             const std::string line = EntryLine("app.exe");
             // Cuts the line from " sha256=" to its end; the MD5, the path and the URL stay.
             // Signing again then makes the missing field the only fault a launcher with keys can
             // find.
             ReplaceInManifest(line, line.substr(0, line.find(" sha256=")));
             SignAgain();
         },
         "PROBLEM: line 7: app.exe: the signed entry has no well-formed sha256 field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.tamper();
        // Run first to prove the premise of the case: without keys the tampered site passes, so
        // the failure with keys comes from the signature or the SHA-256.
        ShellOutcome keyless = Verify();
        EXPECT_EQ(keyless.exitCode, 0) << keyless.output;
        EXPECT_TRUE(Contains(keyless.output, "signature not checked")) << keyless.output;

        ShellOutcome keyed = Verify({"--public-key", LORVANE_TEST_PUBLIC_KEY});
        EXPECT_EQ(keyed.exitCode, 1) << keyed.output;
        EXPECT_TRUE(Contains(keyed.output, c.problem)) << keyed.output;

        // Both files are put back whichever one the case changed. out/files/evil may stay, since
        // the restored manifest does not name it.
        dir.WriteFile("out/tv/main.asp", original);
        dir.WriteFile(blocks, Bytes(kCollidingBlockA));
    }
}

TEST_F(SignedVerifyTest, KeysOrIdsNoLauncherCouldBeBuiltWithAreABadCommandLine) {
    // In the list "key;x" the first key is good and the message names just the bad part. Pointed
    // at the readme, the tool complains of "read", so a key file is split at spaces too. The id of
    // 65 letters fails by its length, as the letter e is accepted in "editor".
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--public-key", "uA7w93yh"}, "--public-key: \"uA7w93yh\" is not a public key"},
        {{"--public-key", std::string(LORVANE_TEST_PUBLIC_KEY) + ";x"}, "\"x\" is not a public key"},
        {{"--public-key", " "}, "--public-key: holds no public key"},
        {{"--public-key-file", dir.Path("empty.txt")}, "empty.txt: holds no public key"},
        {{"--public-key-file", LORVANE_TEST_SIGNING_KEY}, "is a private signing key"},
        {{"--public-key-file", dir.Path("missing.txt")}, "missing.txt: cannot be read"},
        {{"--public-key-file", dir.Path("release/data/readme.txt")}, "\"read\" is not a public key"},
        // A launcher without keys ignores the id: checking one without keys would check nothing.
        {{"--app-id", "editor"}, "--app-id needs --public-key or --public-key-file"},
        {{"--public-key", LORVANE_TEST_PUBLIC_KEY, "--app-id", "edi tor"}, "is not an application id"},
        {{"--public-key", LORVANE_TEST_PUBLIC_KEY, "--app-id", std::string(65, 'e')},
         "is not an application id"},
    };
    // Must exist before the loop, or this case would get the message for a file that cannot be
    // read. The table above needed only its path.
    dir.WriteFile("empty.txt", "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        ShellOutcome outcome = Verify(c.args);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, c.message)) << outcome.output;
    }
}

// A site signed for the application "editor": verify --app-id checks it as a launcher built with
// -DLORVANE_APP_ID, and without --app-id reports the application the manifest names.
class AppIdVerifyTest : public SignedVerifyTest {
  protected:
    // Replaces the signed fixture's list and does not add to it, so the signing key has to be
    // named again here.
    std::vector<std::string> SigningOptions() const override {
        return {"--sign-key", LORVANE_TEST_SIGNING_KEY, "--app-id", "editor"};
    }
};

TEST_F(AppIdVerifyTest, OnlyAManifestNamingTheApplicationVerifies) {
    const std::string key = LORVANE_TEST_PUBLIC_KEY;
    // The four manifests are made one from the other: editor, viewer, no application, editor
    // twice. Each edit is signed again, so all of them have a valid signature and differ only in
    // the application lines.
    const std::string forEditor = Manifest();
    ReplaceInManifest(AppIdLine("editor"), AppIdLine("viewer"));
    SignAgain();
    const std::string forViewer = Manifest();
    ReplaceInManifest(AppIdLine("viewer") + "\r\n", "");
    SignAgain();
    const std::string forNone = Manifest();
    // The application lines are gone by now, so the new ones are put in after the serial line. Two
    // equal lines test that a repeated line is refused even when both name the right application.
    ReplaceInManifest(SerialLine(1) + "\r\n",
                      SerialLine(1) + "\r\n" + AppIdLine("editor") + "\r\n" + AppIdLine("editor") + "\r\n");
    SignAgain();
    const std::string twice = Manifest();
    const std::string refused =
        ": a launcher built with these keys and this application id updates nothing\n";
    // With --app-id the manifest must have exactly one application line, and it must name that id.
    // With keys alone the application never fails the check; it is only reported, and not even
    // that when it is named twice.
    const struct {
        const char* what;
        std::string manifest;
        std::vector<std::string> options;
        int exitCode;
        std::string output;  // contained in what verify prints
    } cases[] = {
        {"for editor, checked for editor",
         forEditor,
         {"--public-key", key, "--app-id", "editor"},
         0,
         "4 of 4 entries verified, 0 problems; signature valid (release serial 1, application \"editor\")\n"},
        {"for editor, keys alone",
         forEditor,
         {"--public-key", key},
         0,
         "4 of 4 entries verified, 0 problems; signature valid (release serial 1, application \"editor\")\n"},
        {"for editor, no keys",
         forEditor,
         {},
         0,
         "; signed (release serial 1, application \"editor\"), signature not checked"},
        {"for viewer, checked for editor",
         forViewer,
         {"--public-key", key, "--app-id", "editor"},
         1,
         "PROBLEM: " + ManifestUrl() +
             ": the manifest is signed for the application \"viewer\", not \"editor\"" + refused},
        {"for viewer, keys alone",
         forViewer,
         {"--public-key", key},
         0,
         "signature valid (release serial 1, application \"viewer\")\n"},
        {"for none, checked for editor",
         forNone,
         {"--public-key", key, "--app-id", "editor"},
         1,
         "PROBLEM: " + ManifestUrl() +
             ": the signed part names no application (no \"//lorvane-app editor\" line)" + refused},
        {"for none, keys alone",
         forNone,
         {"--public-key", key},
         0,
         "4 of 4 entries verified, 0 problems; signature valid (release serial 1)\n"},
        {"named twice, checked for editor",
         twice,
         {"--public-key", key, "--app-id", "editor"},
         1,
         "PROBLEM: " + ManifestUrl() +
             ": the signed part has no single well-formed \"//lorvane-app ID\" line" + refused},
        {"named twice, keys alone", twice, {"--public-key", key}, 0, "signature valid (release serial 1)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.WriteFile("out/tv/main.asp", c.manifest);
        // The log holds the requests of the earlier cases, some of which did download payloads, so
        // only the difference counts.
        const size_t payloadsBefore = PayloadRequests();
        ShellOutcome outcome = Verify(c.options);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_TRUE(Contains(outcome.output, c.output)) << outcome.output;
        // The cases that exit with 1 are all refused as a whole manifest: one problem, no entry
        // verified and nothing fetched.
        if (c.exitCode != 0) {
            EXPECT_TRUE(Contains(outcome.output, "0 of 4 entries verified, 1 problem; signature rejected\n"))
                << outcome.output;
            EXPECT_EQ(PayloadRequests(), payloadsBefore) << "a refused manifest's payloads are not fetched";
        }
    }

    // The last case left the manifest with two application lines on disk, so one with a single
    // line is written back for the JSON check.
    dir.WriteFile("out/tv/main.asp", forViewer);
    ShellOutcome json = Verify({"--public-key", key, "--json"});
    EXPECT_EQ(QueryJson(json.output, "d['signature'], d['serial'], d['appId']").output, "valid 1 viewer\n")
        << json.output;
}

}  // namespace
