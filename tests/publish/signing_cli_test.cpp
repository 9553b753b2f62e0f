// `lorvane-publish keygen` and `build --sign-key` run as a maker runs them, in a temporary directory:
// the key file, the signed manifest (serial, SHA-256 fields, signature), and what is refused.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/release_crypto.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_reader.h"
#include "util/base64.h"

namespace fs = std::filesystem;

namespace {

ShellOutcome RunTool(const std::vector<std::string>& args) {
    return RunProgram(LORVANE_PUBLISH_EXE, args);
}

// Trailing newlines are cut first, or the last line would be empty: "a\nb\n" gives "b". In text of
// a single line rfind returns npos, and npos + 1 wraps to 0, which keeps the whole text.
std::string LastLine(const std::string& text) {
    std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

// Splits at CR LF only. A last piece without that ending is dropped, and a lone "\n" stays inside
// its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Each test works in its own temporary directory, with release/ as the input and out/ as the site.
// Builds in one test share out/, so the serial of one build depends on the manifest the previous
// one left there.
class SigningTest : public TempDirTest {
  protected:
    // Makes a key at `relative` and returns its public key as printed.
    std::string Keygen(const std::string& relative) {
        ShellOutcome outcome = RunTool({"keygen", dir.Path(relative)});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return LastLine(outcome.output);
    }
    ShellOutcome Build(const std::string& key, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"build",      dir.Path("release"),          dir.Path("out"),
                                         "--base-url", "http://127.0.0.1:8000/site", "--sign-key",
                                         key};
        // The extra options go last, after the two directories and the key that every call needs.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }
    std::string Manifest() const { return dir.ReadFile("out/tv/main.asp"); }

    // The manifest's serial when its signature verifies under `publicKey`, else 0.
    static uint64_t VerifiedSerial(const std::string& manifest, const std::string& publicKey) {
        std::string key;
        size_t signedSize = 0;
        std::string signature;
        uint64_t serial = 0;
        // The serial is looked for only within the first signedSize bytes, so one standing outside
        // the signed part does not count. Returning 0 for failure is unambiguous because release
        // serials start at 1.
        if (!DecodeBase64(publicKey, key) || !SplitSignature(manifest, signedSize, signature) ||
            !FindReleaseSerial(manifest, signedSize, serial)) {
            return 0;
        }
        auto crypto = CreateReleaseCrypto();
        // The signature is made over the SHA-256 digest of the signed part, not over its bytes, so
        // the digest is what gets verified.
        const std::string digest = crypto->Sha256(manifest.data(), signedSize);
        if (!crypto->VerifySignature(key, digest.data(), digest.size(), signature)) {
            return 0;
        }
        return serial;
    }
};

TEST_F(SigningTest, KeygenWritesAnOwnerOnlyKeyOnceAndPrintsThePublicKeyLast) {
    const ShellOutcome made = RunTool({"keygen", dir.Path("keys/release.key")});
    ASSERT_EQ(made.exitCode, 1) << "the key's directory must exist: " << made.output;
    fs::create_directories(dir.path() / "keys");
    const std::string publicKey = Keygen("keys/release.key");
    std::string raw;
    EXPECT_TRUE(DecodeBase64(publicKey, raw)) << publicKey;
    // The printed Base64 text must decode to a raw public key of 32 bytes.
    EXPECT_EQ(raw.size(), 32u);

    struct stat info {};
    ASSERT_EQ(stat(dir.Path("keys/release.key").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds; what is left must be read and
    // write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string key = dir.ReadFile("keys/release.key");
    // A second keygen at the same path must fail and leave the file byte for byte the same.
    // Overwriting it would lose the only key whose signatures launchers built with its public key
    // accept.
    const ShellOutcome again = RunTool({"keygen", dir.Path("keys/release.key")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(dir.ReadFile("keys/release.key"), key);
    EXPECT_NE(Keygen("keys/other.key"), publicKey);
}

TEST_F(SigningTest, BuildSignsEachReleaseWithTheNextSerial) {
    const std::string publicKey = Keygen("release.key");
    dir.WriteFile("release/a.txt", "alpha");
    dir.WriteFile("release/bin/lib.dll", std::string(3000, 'L'));

    // Only lib.dll matches the pattern, so the manifest gets one plain entry and one zipped entry
    // to compare.
    ShellOutcome first = Build(dir.Path("release.key"), {"--zip", "*.dll"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("release serial 1"), std::string::npos) << first.output;
    std::string manifest = Manifest();
    EXPECT_EQ(VerifiedSerial(manifest, publicKey), 1u);
    // The serial opens the list; every entry carries the SHA-256 of the file itself (not of its zip).
    const std::vector<std::string> lines = Lines(manifest);
    // The assertion below guards the indexing that follows: list[1] is the serial, list[2] a.txt,
    // list[3] bin/lib.dll and list[4] the end marker. A further line in the list would shift
    // these.
    const auto list = std::find(lines.begin(), lines.end(), "[FILE_LIST_BEGIN]");
    ASSERT_NE(list, lines.end());
    EXPECT_EQ(list[1], SerialLine(1));
    auto crypto = CreateReleaseCrypto();
    std::string alpha;
    std::string lib;
    // The digests are taken from the files in release/, so the zipped entry is held to the content
    // a launcher ends up with. In the checks below, the search for a blank starts at 33 to pass
    // the 32-digit digest and the blank after it; it finds the one that ends the path.
    ASSERT_TRUE(crypto->DigestFileSha256(dir.Path("release/a.txt"), alpha));
    ASSERT_TRUE(crypto->DigestFileSha256(dir.Path("release/bin/lib.dll"), lib));
    // The sizes follow: the file's, and a zip payload's own.
    EXPECT_EQ(list[2].substr(list[2].find(' ', 33)),
              " http://127.0.0.1:8000/site/files/" + list[2].substr(0, 32) + " sha256=" + alpha + " size=5");
    // A payload is named by the digest that opens its entry, with ".zip" added when zipped, so the
    // file's real size can be looked up from the entry itself.
    const std::string zipSize =
        std::to_string(fs::file_size(dir.path() / "out" / "files" / (list[3].substr(0, 32) + ".zip")));
    EXPECT_EQ(list[3].substr(list[3].find(" sha256=")), " sha256=" + lib + " size=3000 zsize=" + zipSize);
    EXPECT_EQ(list[4], "[FILE_LIST_END]");
    // rfind with position 0 matches only at the start: the last line of the manifest has to be the
    // signature.
    EXPECT_EQ(lines.back().rfind(kSignatureDirective, 0), 0u);
    // 255 bytes is the longest line the launcher reads.
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 255u) << line;
    }

    // The release has not changed, yet the serial rises: it counts signed builds, not changes of
    // content.
    ASSERT_EQ(Build(dir.Path("release.key")).exitCode, 0);
    EXPECT_EQ(VerifiedSerial(Manifest(), publicKey), 2u);
    // A serial given by hand may leave a gap, here from 2 to 40.
    ASSERT_EQ(Build(dir.Path("release.key"), {"--serial", "40"}).exitCode, 0);
    EXPECT_EQ(VerifiedSerial(Manifest(), publicKey), 40u);

    // Not above the current serial: launchers would refuse it, so nothing is written.
    manifest = Manifest();
    // The same serial is refused as well as a lower one, and the manifest must stay byte for byte
    // the same.
    for (const char* serial : {"40", "39"}) {
        ShellOutcome refused = Build(dir.Path("release.key"), {"--serial", serial});
        EXPECT_EQ(refused.exitCode, 1) << serial;
        EXPECT_EQ(Manifest(), manifest);
    }
    // The last value, 10 to the power of 18, would fit in 64 bits, so it is turned down by a limit
    // of the tool and not by overflow. Only failure is asked for here, not a certain exit code.
    for (const char* serial : {"0", "-1", "x", "1000000000000000000"}) {
        EXPECT_NE(Build(dir.Path("release.key"), {"--serial", serial}).exitCode, 0) << serial;
        EXPECT_EQ(Manifest(), manifest);
    }
}

// Launchers that know only the key of the current manifest refuse a release signed with another, so
// a change of key into the same site has to be said with --new-key; the serial goes on across it.
TEST_F(SigningTest, AnotherKeySignsIntoTheSiteOnlyAsAKeyChange) {
    const std::string first = Keygen("first.key");
    const std::string next = Keygen("next.key");
    dir.WriteFile("release/a.txt", "alpha");
    // Starting at 2 gives the refusal below a serial to name that is not simply the first one.
    ASSERT_EQ(Build(dir.Path("first.key"), {"--serial", "2"}).exitCode, 0);
    std::string manifest = Manifest();

    // A dry run has to refuse too, or it would promise a build that then fails.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--dry-run"}}) {
        const ShellOutcome refused = Build(dir.Path("next.key"), extra);
        // The message must name both the cause and the option that allows the change, and the
        // manifest must keep the first key's signature.
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_NE(refused.output.find("did not sign the manifest in the output directory (serial 2)"),
                  std::string::npos)
            << refused.output;
        EXPECT_NE(refused.output.find("--new-key"), std::string::npos) << refused.output;
        EXPECT_EQ(Manifest(), manifest);
    }
    // --new-key means nothing without a key.
    const ShellOutcome keyless =
        RunTool({"build", dir.Path("release"), dir.Path("out"), "--base-url", "http://h", "--new-key"});
    EXPECT_EQ(keyless.exitCode, 1) << keyless.output;
    EXPECT_EQ(Manifest(), manifest);

    // The same key goes on as before; --new-key with it is warned about, since it would hide a change.
    ASSERT_EQ(Build(dir.Path("first.key")).exitCode, 0);
    EXPECT_EQ(VerifiedSerial(Manifest(), first), 3u);
    // The needless option is only a warning: the build succeeds and takes the next serial, 4.
    const ShellOutcome same = Build(dir.Path("first.key"), {"--new-key"});
    ASSERT_EQ(same.exitCode, 0) << same.output;
    EXPECT_NE(same.output.find("warning: --new-key: this key already signed"), std::string::npos)
        << same.output;
    EXPECT_EQ(VerifiedSerial(Manifest(), first), 4u);

    // The new key continues with 5 and does not start again at 1, since launchers refuse a serial
    // that is not above the current one.
    const ShellOutcome changed = Build(dir.Path("next.key"), {"--new-key"});
    ASSERT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_EQ(VerifiedSerial(Manifest(), next), 5u);
    // Once the manifest carries the new key's signature, later builds with that key need no
    // option.
    ASSERT_EQ(Build(dir.Path("next.key")).exitCode, 0);
    EXPECT_EQ(VerifiedSerial(Manifest(), next), 6u);

    // A site published unsigned takes its first key without --new-key.
    ASSERT_EQ(RunTool({"build", dir.Path("release"), dir.Path("plain"), "--base-url", "http://h"}).exitCode,
              0);
    ASSERT_EQ(RunTool({"build", dir.Path("release"), dir.Path("plain"), "--base-url", "http://h",
                       "--sign-key", dir.Path("next.key")})
                  .exitCode,
              0);
    // The unsigned build before it used up no serial, so the first signed one gets 1.
    EXPECT_EQ(VerifiedSerial(dir.ReadFile("plain/tv/main.asp"), next), 1u);
}

TEST_F(SigningTest, RefusesKeysThatWouldBePublishedAndWritesNothing) {
    dir.WriteFile("release/a.txt", "alpha");
    // A key inside the release directory would be published as one of its files.
    Keygen("release/release.key");
    // keygen does not create directories, so the one for the key in the site has to be made first.
    // A key there would be served along with the site.
    fs::create_directories(dir.path() / "out" / "keys");
    Keygen("out/keys/release.key");
    Keygen("outside.key");
    // Has the lines of a key file, but four Base64 characters hold only three bytes, far short of
    // a 32-byte key.
    dir.WriteFile("damaged.key", "lorvane-signing-key 1\nsecret AAAA\npublic AAAA\n");
    for (const char* key : {"release/release.key", "out/keys/release.key", "damaged.key", "missing.key"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Build(dir.Path(key)).exitCode, 1);
        // The site's own subdirectories are checked and not out/ itself, which exists already
        // because the setup put a key in it.
        EXPECT_FALSE(dir.Exists("out/tv"));
        EXPECT_FALSE(dir.Exists("out/files"));
    }
    // --serial without a key: only a signed manifest has a serial.
    EXPECT_EQ(
        RunTool({"build", dir.Path("release"), dir.Path("out"), "--base-url", "http://h", "--serial", "3"})
            .exitCode,
        1);
    EXPECT_FALSE(dir.Exists("out/tv"));
}

TEST_F(SigningTest, NoPrivateKeyReachesTheOutput) {
    Keygen("release.key");
    std::string keyText = dir.ReadFile("release.key");
    // Skips the 7 characters of "secret " and takes 44, the length of 32 bytes in Base64.
    const std::string secretText = keyText.substr(keyText.find("secret ") + 7, 44);
    std::string secret;
    ASSERT_TRUE(DecodeBase64(secretText, secret));
    dir.WriteFile("release/a.txt", "alpha");
    dir.WriteFile("release/b.dat", std::string(100, 'b'));
    ASSERT_EQ(Build(dir.Path("release.key"), {"--zip-all"}).exitCode, 0);
    size_t files = 0;
    // Goes through the whole site and not just the manifest, because the history and the payloads
    // are published with it. The secret is searched for both as Base64 text and as raw bytes.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
        if (entry.is_regular_file()) {
            ++files;
            const std::string bytes = dir.ReadFile(fs::relative(entry.path(), dir.path()).string());
            EXPECT_EQ(bytes.find(secretText), std::string::npos) << entry.path();
            EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
        }
    }
    // Two payloads, the manifest and the publish history at least.
    EXPECT_GE(files, 4u);
}

TEST_F(SigningTest, SignedEntryLinesStayWithinTheLaunchersLine) {
    Keygen("release.key");
    // 32 + 1 + path + 1 + URL (26 + 7 + 32 = 65) + " size=1": 255 bytes unsigned; the SHA-256 field
    // adds 72.
    const std::string longPath = std::string(149, 'p');
    // One byte of content keeps the size field at " size=1", 7 bytes; a size of more digits would
    // push the unsigned line over the limit.
    dir.WriteFile("release/" + longPath, "x");
    // The unsigned line is exactly 255 bytes and still accepted, which shows that the limit itself
    // is allowed.
    EXPECT_EQ(
        RunTool({"build", dir.Path("release"), dir.Path("plain"), "--base-url", "http://127.0.0.1:8000/site"})
            .exitCode,
        0);
    // The same entry signed would take 255 + 72 = 327 bytes, the 72 being 8 for " sha256=" and 64
    // hex digits. The build has to fail before it writes anything.
    const ShellOutcome refused = Build(dir.Path("release.key"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(dir.Exists("out/tv"));

    // The long name has to go, or it would make the next build fail as well.
    fs::remove(dir.path() / "release" / longPath);
    // A path of 77 bytes makes room for the SHA-256 field: 77 + 72 = 149, so the signed line is
    // back at exactly 255.
    dir.WriteFile("release/" + std::string(149 - 72, 'p'), "x");
    ASSERT_EQ(Build(dir.Path("release.key")).exitCode, 0);
    for (const std::string& line : Lines(Manifest())) {
        EXPECT_LE(line.size(), 255u);
    }
    // Shows that the entry is really listed; the length check alone would also pass if it had been
    // left out.
    EXPECT_NE(Manifest().find(std::string(149 - 72, 'p')), std::string::npos);
}

// The application line sits beside the serial, inside the signed part. Signing for no application
// is allowed but warned about; an unsigned manifest may carry the line too, binding nothing.
TEST_F(SigningTest, TheApplicationIdIsSignedAndSigningWithoutOneIsWarnedAbout) {
    const std::string publicKey = Keygen("release.key");
    dir.WriteFile("release/a.txt", "alpha");
    const std::string warning =
        "warning: signed without --app-id: a launcher built with this key also installs";
    // Pairs signed and unsigned with and without an application id, because the warning belongs to
    // just one of the four: signed without an id.
    const struct {
        const char* name;
        std::vector<std::string> options;  // after the release and output directories
        std::string appLine;               // empty: none
        bool signs;
        bool warned;
    } cases[] = {
        {"signed for an application",
         {"--sign-key", dir.Path("release.key"), "--app-id", "editor.beta-2_x"},
         AppIdLine("editor.beta-2_x"),
         true,
         false},
        {"signed for no application", {"--sign-key", dir.Path("release.key")}, "", true, true},
        {"unsigned, naming an application", {"--app-id", "editor"}, AppIdLine("editor"), false, false},
        {"unsigned", {}, "", false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new output directory for each case, so that every signed one starts at serial 1 and no
        // case meets the manifest of another.
        const std::string out = "out" + std::to_string(i++);
        std::vector<std::string> args = {"build", dir.Path("release"), dir.Path(out), "--base-url",
                                         "http://127.0.0.1:8000/site"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ShellOutcome built = RunTool(args);
        ASSERT_EQ(built.exitCode, 0) << built.output;
        // Compared as a truth value, so a warning that appears where none is due fails the case as
        // well.
        EXPECT_EQ(built.output.find(warning) != std::string::npos, c.warned) << built.output;
        if (c.warned) {
            EXPECT_NE(built.output.find("-DLORVANE_APP_ID=ID"), std::string::npos) << built.output;
        }

        const std::string manifest = dir.ReadFile(out + "/tv/main.asp");
        const std::vector<std::string> lines = Lines(manifest);
        const auto list = std::find(lines.begin(), lines.end(), "[FILE_LIST_BEGIN]");
        ASSERT_NE(list, lines.end());
        // The serial first when signing, then the application line.
        const auto appLine = list + (c.signs ? 2 : 1);
        if (c.appLine.empty()) {
            // The whole manifest is searched, not only the line after the serial, as the directive
            // must not stand anywhere.
            EXPECT_EQ(manifest.find(kAppIdDirective), std::string::npos);
        } else {
            EXPECT_EQ(*appLine, c.appLine);
        }
        size_t signedSize = 0;
        std::string signature;
        // An assertion because signedSize has no use below unless there is a signature; for the
        // unsigned cases the split has to fail.
        ASSERT_EQ(SplitSignature(manifest, signedSize, signature), c.signs);
        if (c.signs) {
            EXPECT_EQ(VerifiedSerial(manifest, publicKey), 1u);
            std::string id;
            // Given signedSize, the search is held to the signed part, so an application line
            // after it would not be found.
            EXPECT_EQ(FindAppId(manifest, signedSize, id),
                      c.appLine.empty() ? AppIdFinding::kAbsent : AppIdFinding::kNamed);
        }
    }

    // The warning is in the summary of --json too, the only one of a release with its main program.
    dir.WriteFile(std::string("release/") + LORVANE_MAIN_PROGRAM, "#!/bin/sh\n");
    // The main program also needs its execute permission here, as the check below expects a single
    // warning.
    fs::permissions(dir.path() / "release" / LORVANE_MAIN_PROGRAM, fs::perms::owner_all);
    const ShellOutcome json = RunTool({"build", dir.Path("release"), dir.Path("out-json"), "--base-url",
                                       "http://h/site", "--sign-key", dir.Path("release.key"), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.output;
    // Cutting at the first brace drops whatever the tool printed before the JSON object. "[True]"
    // demands exactly one warning and that it is this one; a second would make the list longer.
    EXPECT_EQ(QueryJson(json.output.substr(json.output.find('{')),
                        "[w.startswith('signed without --app-id') for w in d['warnings']]")
                  .output,
              "[True]\n")
        << json.output;
}

// `check` has no keys: it tells what the manifest claims, and that the signature went unchecked.
TEST_F(SigningTest, CheckTellsTheSerialAndWhetherTheManifestIsSigned) {
    Keygen("release.key");
    dir.WriteFile("release/a.txt", "alpha");
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string line;  // the report's last line
        std::string json;  // signed, serial, appId
    } cases[] = {
        {"unsigned", {}, "not signed", "False 0 \n"},
        {"unsigned, naming an application", {"--app-id", "editor"}, "not signed", "False 0 \n"},
        {"signed",
         {"--sign-key", dir.Path("release.key"), "--serial", "7"},
         "signed, release serial 7 (signature not checked; verify --public-key checks it)",
         "True 7 \n"},
        {"signed for an application",
         {"--sign-key", dir.Path("release.key"), "--app-id", "editor"},
         "signed, release serial 1, application \"editor\" (signature not checked; verify --public-key "
         "checks it)",
         "True 1 editor\n"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate directories keep the serials apart: after the case with serial 7, the last one
        // could not get 1 in the same site.
        const std::string out = "out" + std::to_string(i++);
        std::vector<std::string> args = {"build", dir.Path("release"), dir.Path(out), "--base-url",
                                         "http://h/s"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(RunTool(args).exitCode, 0);
        const ShellOutcome checked = RunTool({"check", dir.Path(out + "/tv/main.asp")});
        // An unsigned manifest is a valid one to check, so it exits with 0 as well.
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        EXPECT_EQ(LastLine(checked.output), c.line) << checked.output;
        const ShellOutcome json = RunTool({"check", dir.Path(out + "/tv/main.asp"), "--json"});
        // The three values are printed with blanks between them, so an empty appId leaves a blank
        // before the newline. The unsigned manifest that names an application reports an empty
        // appId too, as nothing binds that line.
        EXPECT_EQ(QueryJson(json.output, "d['signed'], d['serial'], d['appId']").output, c.json)
            << json.output;
    }
}

TEST_F(SigningTest, AnIdNoLauncherCouldBeBuiltWithIsABadCommandLine) {
    Keygen("release.key");
    dir.WriteFile("release/a.txt", "alpha");
    // No characters, a blank, a slash, one character too many, and a letter outside ASCII.
    for (const std::string& id : {std::string(), std::string("two words"), std::string("a/b"),
                                  std::string(65, 'a'), std::string("\xC3\xA9")}) {
        SCOPED_TRACE(id);
        const ShellOutcome refused = Build(dir.Path("release.key"), {"--app-id", id});
        // Exit code 2 marks a bad command line, unlike the 1 that the refused builds above return.
        EXPECT_EQ(refused.exitCode, 2) << refused.output;
        EXPECT_NE(refused.output.find("is not an application id"), std::string::npos) << refused.output;
        EXPECT_FALSE(dir.Exists("out/tv"));
    }
    // 64 characters is the longest id accepted. That this build succeeds also shows that the ids,
    // and not the key or the release, caused the refusals above.
    EXPECT_EQ(Build(dir.Path("release.key"), {"--app-id", std::string(64, 'a')}).exitCode, 0);
}

}  // namespace
