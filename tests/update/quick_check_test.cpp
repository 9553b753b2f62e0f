// The quick check (update/install/quick_check.h) and its record (update/state/verified_files.h): a
// file unchanged since a run verified it is not read again; every change made through the file
// system's ordinary calls is found at the next start and the file refreshed; a record that is not
// right is empty. Reads are counted through the run's digest.
#include "update/install/quick_check.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "crypto/release_signing.h"
#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/manifest/manifest_reader.h"
#include "update/state/verified_files.h"
#include "update/update_run.h"
#include "crypto/release_crypto.h"
#include "util/base64.h"
#include "util/md5_digest.h"

namespace fs = std::filesystem;

namespace {

using Route = LoopbackServer::Route;

// Every file the run digests, by path.
class CountingDigest : public CMd5Digest {
  public:
    int DigestFile(const char* path, char* out) override {
        reads.push_back(path);
        return CMd5Digest::DigestFile(path, out);
    }
    std::vector<std::string> reads;
};

// The published files; "app.bin" is the one each change is made to.
const std::pair<const char*, const char*> kPublished[] = {
    {"app.bin", "the application's own bytes, version 7"},
    {"data.pak", "a packed data file of the application"},
    {"readme.txt", "read me"},
};
const char kChanged[] = "app.bin";
const std::string kOriginal = kPublished[0].second;
// As long as the original: a change of content that keeps the size.
const std::string kSameSize(kOriginal.size(), 'x');

void WriteBytes(const fs::path& path, const std::string& bytes, std::ios::openmode mode) {
    std::fstream file(path, mode | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Well before the run's start, as an installed application's files are.
void Age(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

class QuickCheckTest : public ::testing::Test {
  protected:
    QuickCheckTest() {
        for (const auto& [name, content] : kPublished) {
            server.SetRoute(std::string("/files/") + name, Route::Body(content));
            manifest += Md5Text(content) + " " + name + " " + server.Url(std::string("/files/") + name) + "\r\n";
        }
        manifest = "<p>news</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + manifest + "[FILE_LIST_END]\r\n";
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
    }

    // The published files in place and long unchanged.
    static void Install(const LauncherDir& launcher) {
        for (const auto& [name, content] : kPublished) {
            launcher.Write(name, content);
            Age(launcher.Path(name));
        }
    }

    // Runs an update of `launcher`; the number of published files it read.
    int Run(const LauncherDir& launcher, bool quickCheck = true, bool repair = false) {
        auto digest = std::make_shared<CountingDigest>();
        UpdateRunSettings settings = QuickRunSettings();
        settings.quickCheck = quickCheck;
        settings.repair = repair;
        settings.digest = digest;
        settings.publicKeys = publicKeys;
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
        lastReads.clear();
        for (const std::string& path : digest->reads) {
            for (const auto& [name, content] : kPublished) {
                if (path == launcher.Path(name)) {
                    lastReads.push_back(name);
                }
            }
        }
        return static_cast<int>(lastReads.size());
    }

    int Fetched(const std::string& name) const {
        int count = 0;
        for (const auto& request : server.Requests()) {
            count += request.path == "/files/" + name;
        }
        return count;
    }

    LoopbackServer server;
    RecordingWindow window;
    std::string manifest;
    std::vector<std::string> lastReads;
    std::vector<std::string> publicKeys;  // none: manifests are not signed
};

TEST_F(QuickCheckTest, AFileUnchangedSinceItWasVerifiedIsNotReadAgain) {
    LauncherDir launcher;
    Install(launcher);
    EXPECT_EQ(Run(launcher), 3);
    const std::string record = launcher.Read("data/verified.files");
    EXPECT_EQ(record.rfind("lorvane verified files 1\n", 0), 0u);
    EXPECT_EQ(Run(launcher), 0);
    EXPECT_EQ(Run(launcher), 0);
    for (const auto& [name, content] : kPublished) {
        EXPECT_EQ(Fetched(name), 0) << name;
    }
    // Nothing new was verified: the record stays as it was, not rewritten with a later start.
    EXPECT_EQ(launcher.Read("data/verified.files"), record);
    EXPECT_TRUE(launcher.Leftovers().empty());

    // A file the manifest no longer lists leaves the record.
    const std::string listed = manifest.substr(0, manifest.find(Md5Text("read me"))) +
                               manifest.substr(manifest.find("\r\n", manifest.find(Md5Text("read me"))) + 2);
    server.SetRoute("/tv/main.asp", Route::Body(listed));
    EXPECT_EQ(Run(launcher), 0);
    EXPECT_EQ(launcher.Read("data/verified.files").find(" readme.txt\n"), std::string::npos);
    EXPECT_NE(launcher.Read("data/verified.files").find(" app.bin\n"), std::string::npos);
}

// The record vouches for a file once per start: a second line naming it is digested, as a list
// naming a file twice always was.
TEST_F(QuickCheckTest, AFileTheListNamesTwiceIsVouchedForOnceAndReadForItsSecondLine) {
    LauncherDir launcher;
    Install(launcher);
    const std::string line = Md5Text(kOriginal) + " " + kChanged + " " + server.Url("/files/app.bin") + "\r\n";
    const size_t end = manifest.find("[FILE_LIST_END]");
    server.SetRoute("/tv/main.asp", Route::Body(manifest.substr(0, end) + line + manifest.substr(end)));
    EXPECT_EQ(Run(launcher), 4);
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(lastReads, std::vector<std::string>{kChanged});
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(Fetched(kChanged), 0);
}

// Written within the file system's tick of the record, a file could change again without its times
// moving: it is digested until its last change is older than the tick.
TEST_F(QuickCheckTest, AFileModifiedAsTheRecordWasMadeIsReadAgainAndARewriteInTheSameSecondIsFound) {
    LauncherDir launcher;
    for (const auto& [name, content] : kPublished) {
        launcher.Write(name, content);
    }
    EXPECT_EQ(Run(launcher), 3);
    EXPECT_EQ(Run(launcher), 3);
    WriteBytes(launcher.Path(kChanged), kSameSize, std::ios::in);
    EXPECT_EQ(Run(launcher), 3);
    EXPECT_EQ(Fetched(kChanged), 1);
    EXPECT_EQ(launcher.Read(kChanged), kOriginal);
}

// A file the run installs is read once more by the next run (its write is this run's), then not.
TEST_F(QuickCheckTest, AFileInstalledByARunIsReadByTheNextOnceThenNoMore) {
    LauncherDir launcher;
    Install(launcher);
    fs::remove(launcher.Path(kChanged));
    EXPECT_EQ(Run(launcher), 3);
    EXPECT_EQ(Fetched(kChanged), 1);
    Age(launcher.Path(kChanged));  // as if the next start came an hour later; the ctime stays this run's
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(lastReads, std::vector<std::string>{kChanged});
    EXPECT_EQ(Run(launcher), 0);
}

TEST_F(QuickCheckTest, EveryChangeThroughTheFileSystemIsFoundAtTheNextStartAndTheFileRefreshed) {
    struct Change {
        const char* what;
        std::function<void(const LauncherDir&)> prepare;  // before the record is made
        std::function<void(const LauncherDir&)> apply;
        bool restored;  // whether the refresh can put the file back (not over a directory)
    };
    auto none = [](const LauncherDir&) {};
    auto path = [](const LauncherDir& launcher) { return fs::path(launcher.Path(kChanged)); };
    auto keepingTime = [path](const LauncherDir& launcher, const std::function<void()>& change) {
        const auto time = fs::last_write_time(path(launcher));
        change();
        fs::last_write_time(path(launcher), time);
    };
    const std::vector<Change> changes = {
        {"rewritten in place, same size, time set back", none,
         [&](const LauncherDir& l) { keepingTime(l, [&] { WriteBytes(path(l), kSameSize, std::ios::in); }); },
         true},
        {"truncated and rewritten", none,
         [&](const LauncherDir& l) { WriteBytes(path(l), kSameSize, std::ios::trunc); }, true},
        {"replaced by a rename of a copy with the same size and time", none,
         [&](const LauncherDir& l) {
             const fs::path other = l.Path("other.bin");
             WriteBytes(other, kSameSize, std::ios::trunc);
             fs::last_write_time(other, fs::last_write_time(path(l)));
             fs::rename(other, path(l));
         },
         true},
        {"time set back to the recorded one after a change", none,
         [&](const LauncherDir& l) { keepingTime(l, [&] { WriteBytes(path(l), kSameSize, std::ios::trunc); }); },
         true},
        {"written through a hard link's other name",
         [&](const LauncherDir& l) { fs::create_hard_link(path(l), l.Path("second-name.bin")); },
         [&](const LauncherDir& l) {
             keepingTime(l, [&] { WriteBytes(l.Path("second-name.bin"), kSameSize, std::ios::in); });
         },
         true},
        {"deleted", none, [&](const LauncherDir& l) { fs::remove(path(l)); }, true},
        {"turned into a directory", none,
         [&](const LauncherDir& l) {
             fs::remove(path(l));
             fs::create_directory(path(l));
         },
         false},
#ifndef _WIN32
        {"turned into a link to a file of the same size", none,
         [&](const LauncherDir& l) {
             const fs::path other = l.root().Path("elsewhere.bin");
             WriteBytes(other, kSameSize, std::ios::trunc);
             fs::remove(path(l));
             fs::create_symlink(other, path(l));
         },
         true},
        {"turned into a FIFO", none,
         [&](const LauncherDir& l) {
             fs::remove(path(l));
             ASSERT_EQ(mkfifo(path(l).c_str(), 0600), 0);
         },
         true},
#endif
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        LauncherDir launcher;
        Install(launcher);
        change.prepare(launcher);
        const int fetchedBefore = Fetched(kChanged);
        EXPECT_EQ(Run(launcher), 3);
        EXPECT_EQ(Run(launcher), 0);
        change.apply(launcher);
        Run(launcher);
        EXPECT_EQ(Fetched(kChanged), fetchedBefore + 1);
        // Only the changed file is looked into.
        for (const std::string& name : lastReads) {
            EXPECT_EQ(name, kChanged);
        }
        if (change.restored) {
            EXPECT_EQ(fs::symlink_status(path(launcher)).type(), fs::file_type::regular);
            EXPECT_EQ(launcher.Read(kChanged), kOriginal);
        }
    }
}

TEST_F(QuickCheckTest, ARecordThatIsNotRightIsEmptyAndEveryFileIsDigested) {
    LauncherDir foreign;
    Install(foreign);
    Run(foreign);
    const std::string foreignRecord = foreign.Read("data/verified.files");

    struct Spoil {
        const char* what;
        std::function<std::string(std::string)> apply;
    };
    const Spoil spoils[] = {
        {"damaged",
         [](std::string record) {
             record[record.find("\nstart ") + 8] = 'x';
             return record;
         }},
        {"a file line damaged",
         [](std::string record) {
             record[record.rfind(" app.bin\n") - 1] = '-';
             return record;
         }},
        {"truncated", [](std::string record) { return record.substr(0, record.size() - 10); }},
        {"cut after a file line", [](std::string record) { return record.substr(0, record.rfind("end ")); }},
        {"of a newer version",
         [](std::string record) { return "lorvane verified files 2" + record.substr(record.find('\n')); }},
        {"copied from another install", [&](std::string) { return foreignRecord; }},
        {"empty", [](std::string) { return std::string(); }},
    };
    for (const Spoil& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        LauncherDir launcher;
        Install(launcher);
        EXPECT_EQ(Run(launcher), 3);
        launcher.Write("data/verified.files", spoil.apply(launcher.Read("data/verified.files")));
        EXPECT_EQ(Run(launcher), 3);
        // Made anew and trusted again.
        EXPECT_EQ(Run(launcher), 0);
        for (const auto& [name, content] : kPublished) {
            EXPECT_EQ(Fetched(name), 0) << name;
        }
    }
}

// A changed manifest digest is never met by the record's: the file is read and refreshed.
TEST_F(QuickCheckTest, ANewReleaseOfAFileIsDigestedAndFetched) {
    LauncherDir launcher;
    Install(launcher);
    EXPECT_EQ(Run(launcher), 3);
    server.SetRoute("/files/app.bin", Route::Body("version 8"));
    const std::string newLine = Md5Text("version 8") + " app.bin " + server.Url("/files/app.bin");
    const std::string released = manifest.substr(0, manifest.find(Md5Text(kOriginal))) + newLine +
               manifest.substr(manifest.find("\r\n", manifest.find(Md5Text(kOriginal))));
    server.SetRoute("/tv/main.asp", Route::Body(released));
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(launcher.Read(kChanged), "version 8");
}

#ifndef _WIN32
// A vouched file is neither read nor written, so the walk that keeps writes inside the directory is not
// made for it. A directory on the way swapped for a link must still never carry the run outside: a file
// there is another file (its identity differs) and is refused as any target through such a link is.
TEST_F(QuickCheckTest, ADirectorySwappedForALinkOutsideIsNeverFollowedByAFileItsRecordNamed) {
    const std::string inner = "original inner file";
    server.SetRoute("/files/sub/inner.bin", Route::Body(inner));
    const std::string withSub = manifest.substr(0, manifest.find("[FILE_LIST_END]")) + Md5Text(inner) +
                                " sub/inner.bin " + server.Url("/files/sub/inner.bin") + "\r\n[FILE_LIST_END]\r\n";
    server.SetRoute("/tv/main.asp", Route::Body(withSub));
    LauncherDir launcher;
    Install(launcher);
    launcher.Write("sub/inner.bin", inner);
    Age(launcher.Path("sub/inner.bin"));
    Run(launcher);
    Run(launcher);
    ASSERT_EQ(Run(launcher), 0);

    // Outside, a file of the same size under the same name, and the directory now a link to it.
    const fs::path outside = launcher.root().Path("outside");
    fs::create_directory(outside);
    const std::string planted(inner.size(), 'p');
    WriteBytes(outside / "inner.bin", planted, std::ios::trunc);
    fs::last_write_time(outside / "inner.bin", fs::last_write_time(launcher.Path("sub/inner.bin")));
    fs::remove_all(launcher.Path("sub"));
    fs::create_directory_symlink(outside, launcher.Path("sub"));

    Run(launcher);
    EXPECT_EQ(Fetched("sub/inner.bin"), 0);
    EXPECT_EQ(launcher.root().ReadFile("outside/inner.bin"), planted);
    // Nothing else made there either: no staging file, nothing moved aside.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}
#endif

TEST_F(QuickCheckTest, ARepairDigestsEveryFileAndMakesTheRecordAfresh) {
    LauncherDir launcher;
    Install(launcher);
    EXPECT_EQ(Run(launcher), 3);
    EXPECT_EQ(Run(launcher), 0);
    EXPECT_EQ(Run(launcher, true, true), 3);
    EXPECT_EQ(Run(launcher), 0);
    // Without the quick check a repair is every run.
    EXPECT_EQ(Run(launcher, false, true), 3);
}

TEST_F(QuickCheckTest, WithoutTheSettingEveryStartDigestsEveryFileAndNoRecordIsKept) {
    LauncherDir launcher;
    Install(launcher);
    EXPECT_EQ(Run(launcher), 3);
    ASSERT_TRUE(launcher.Exists("data/verified.files"));
    // A record an earlier build kept is neither used nor left behind.
    EXPECT_EQ(Run(launcher, false), 3);
    EXPECT_FALSE(launcher.Exists("data/verified.files"));
    EXPECT_EQ(Run(launcher, false), 3);
    EXPECT_FALSE(launcher.Exists("data/verified.files"));
}

// Signed releases: the record holds the SHA-256 the launcher saw and vouches for no other. An entry that
// keeps its MD5 but gives another SHA-256 is read again (and stays current by its MD5, as before).
TEST_F(QuickCheckTest, ASignedReleasesRecordVouchesOnlyForTheSha256ItSaw) {
    Ed25519KeyPair key;
    ASSERT_TRUE(GenerateEd25519KeyPair(key));
    auto signedManifest = [&](const std::string& sha256) {
        const std::string body = "<p>news</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + SerialLine(1) + "\r\n" +
                                 Md5Text(kOriginal) + " app.bin " + server.Url("/files/app.bin") +
                                 " sha256=" + sha256 + "\r\n[FILE_LIST_END]\r\n";
        std::string signature;
        EXPECT_TRUE(SignEd25519(key, CreateReleaseCrypto()->Sha256(body.data(), body.size()), signature));
        return body + SignatureLine(signature) + "\r\n";
    };
    publicKeys = {EncodeBase64(key.publicKey)};
    LauncherDir launcher;
    Install(launcher);
    const std::string sha256 = Sha256Text(kOriginal);
    server.SetRoute("/tv/main.asp", Route::Body(signedManifest(sha256)));
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_NE(launcher.Read("data/verified.files").find(" " + sha256 + " "), std::string::npos);
    EXPECT_EQ(Run(launcher), 0);

    server.SetRoute("/tv/main.asp", Route::Body(signedManifest(std::string(64, 'c'))));
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(Run(launcher), 1);
    EXPECT_EQ(launcher.Read(kChanged), kOriginal);
    EXPECT_EQ(launcher.Read("data/verified.files").find(" app.bin\n"), std::string::npos);
}

TEST(VerifiedFilesText, ReadsWhatItWritesAndNothingElse) {
    VerifiedFiles record;
    record.directory = "/opt/app/";
    record.start = 1700000000123456789;
    VerifiedFile file;
    file.md5 = std::string(32, 'a');
    file.sha256 = std::string(64, 'b');
    file.stamp.size = 42;
    file.stamp.modified = -5;
    file.stamp.changed = 1700000000000000001;
    file.stamp.identity = {7, 18446744073709551615ull};
    record.files["dir/a name with spaces.bin"] = file;
    file.sha256.clear();
    record.files["b"] = file;
    record.files["line\nbreak"] = file;  // cannot be written: left out
    const std::string text = FormatVerifiedFiles(record);

    VerifiedFiles read;
    ASSERT_TRUE(ParseVerifiedFiles(text, "/opt/app/", read));
    EXPECT_EQ(read.start, record.start);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files["dir/a name with spaces.bin"].sha256, std::string(64, 'b'));
    EXPECT_TRUE(read.files["dir/a name with spaces.bin"].stamp == record.files["dir/a name with spaces.bin"].stamp);
    EXPECT_EQ(read.files["b"].sha256, "");

    const std::string head = "lorvane verified files 1\ndirectory /opt/app/\nstart 5\n";
    const std::string line = std::string(32, 'a') + " - 1 2 3 4 5 a\n";
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"no end", head + line},
        {"a miscounted end", head + line + "end 2\n"},
        {"bytes after the end", head + line + "end 1\nx"},
        {"the end without its line break", head + line + "end 1"},
        {"a path twice", head + line + line + "end 2\n"},
        {"an upper-case digest", head + std::string(32, 'A') + " - 1 2 3 4 5 a\nend 1\n"},
        {"a short SHA-256", head + std::string(32, 'a') + " bb 1 2 3 4 5 a\nend 1\n"},
        {"a number with a sign", head + std::string(32, 'a') + " - +1 2 3 4 5 a\nend 1\n"},
        {"a minus alone", head + std::string(32, 'a') + " - 1 - 3 4 5 a\nend 1\n"},
        {"a negative size", head + std::string(32, 'a') + " - -1 2 3 4 5 a\nend 1\n"},
        {"a size beyond 64 bits", head + std::string(32, 'a') + " - 18446744073709551616 2 3 4 5 a\nend 1\n"},
        {"a time beyond 63 bits", head + std::string(32, 'a') + " - 1 9223372036854775808 3 4 5 a\nend 1\n"},
        {"a time below -2^63", head + std::string(32, 'a') + " - 1 2 -9223372036854775809 4 5 a\nend 1\n"},
        {"a digit-like byte", head + std::string(32, 'a') + " - 1 2 3 4 5x a\nend 1\n"},
        {"a field missing", head + std::string(32, 'a') + " - 1 2 3 4 a\nend 1\n"},
        {"no path", head + std::string(32, 'a') + " - 1 2 3 4 5 \nend 1\n"},
        {"a start that is no number", "lorvane verified files 1\ndirectory /opt/app/\nstart soon\nend 0\n"},
    };
    EXPECT_TRUE(ParseVerifiedFiles(head + line + "end 1\n", "/opt/app/", read));
    const std::string extremes = std::string(32, 'a') +
                                 " - 18446744073709551615 -9223372036854775808 9223372036854775807 0 007 a\n";
    ASSERT_TRUE(ParseVerifiedFiles(head + extremes + "end 1\n", "/opt/app/", read));
    EXPECT_EQ(read.files["a"].stamp.size, 18446744073709551615ull);
    EXPECT_EQ(read.files["a"].stamp.modified, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(read.files["a"].stamp.changed, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(read.files["a"].stamp.identity.index, 7u);
    EXPECT_FALSE(ParseVerifiedFiles(text, "/opt/app2/", read)) << "another directory";
    for (const auto& c : refused) {
        EXPECT_FALSE(ParseVerifiedFiles(c.text, "/opt/app/", read)) << c.what;
        EXPECT_TRUE(read.files.empty()) << c.what;
    }
}

}  // namespace
