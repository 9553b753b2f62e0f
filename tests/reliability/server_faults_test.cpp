// The update run against a server that misbehaves on purpose. Whatever the server does, the run ends
// (within the time-outs), writes no file that does not match its digest and leaves no temporary file;
// the launch that follows it is shown by the executable's own tests in this suite.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_fixture.h"

namespace {

using Route = LoopbackServer::Route;

const char kOld[] = "old contents of the application file\n";

class ServerFaultsTest : public RunFixture {
  protected:
    ServerFaultsTest() { launcher.Write("app.bin", kOld); }

    // Route's shorthand with one change made by `bend`.
    template <typename Bend>
    static Route Bent(const std::string& body, Bend bend) {
        Route route = Route::Body(body);
        bend(route);
        return route;
    }

    // The answers that go silent get the short bound of a stall, the others the run's usual one.
    void UseShortTimeoutsFor(const std::string& shortened, const Route& route) {
        const bool stalls = route.stall_before_headers || route.stall_after >= 0;
        RunFixture::UseShortTimeoutsFor(shortened, stalls ? kStallTimeoutMs : kShortTimeoutMs);
    }

    // The only outcomes allowed for app.bin: the old file, or exactly `fresh`.
    void ExpectOldOr(const std::string& fresh) {
        const std::string now = launcher.Read("app.bin");
        EXPECT_TRUE(now == kOld || now == fresh) << "app.bin holds " << now.size() << " other bytes";
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
};

// A payload that compresses badly, so that a drop or stall lands in the middle of real data.
std::string Payload(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

TEST_F(ServerFaultsTest, AManifestCutAtAnyByteChangesNothingWrongly) {
    const std::string fresh = "new contents\n";
    Serve("/files/app", fresh);
    const std::string manifest = ManifestOf({EntryFor(fresh, "app.bin", "/files/app")});
    // Every cut from the first byte to the last: the marker, the list start, every token and the end.
    for (size_t cut = 0; cut <= manifest.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        launcher.Write("app.bin", kOld);
        RunWith(Bent(manifest, [&](Route& r) { r.drop_after = static_cast<long>(cut); }));
        ExpectOldOr(fresh);
    }
    // The whole manifest installs, so the cuts above did reach the file's line.
    launcher.Write("app.bin", kOld);
    RunWith(manifest);
    EXPECT_EQ(launcher.Read("app.bin"), fresh);
}

TEST_F(ServerFaultsTest, ManifestTransfersThatGoWrong) {
    const std::string fresh = "new contents\n";
    Serve("/files/app", fresh);
    const std::string manifest = ManifestOf({EntryFor(fresh, "app.bin", "/files/app")});
    const size_t half = manifest.size() / 2;
    struct Case {
        const char* name;
        Route route;
    };
    const Case cases[] = {
        {"length larger than the body", Bent(manifest,
                                             [&](Route& r) {
                                                 r.length = Route::Length::kText;
                                                 r.length_text = std::to_string(manifest.size() + 100);
                                             })},
        {"length smaller than the body", Bent(manifest,
                                              [&](Route& r) {
                                                  r.length = Route::Length::kText;
                                                  r.length_text = std::to_string(half);
                                              })},
        {"length that is not a number", Bent(manifest,
                                             [&](Route& r) {
                                                 r.length = Route::Length::kText;
                                                 r.length_text = "-5x";
                                             })},
        {"stall in the body", Bent(manifest,
                                   [&](Route& r) {
                                       r.stall_after = static_cast<long>(half);
                                       r.stall_seconds = 30;
                                   })},
        {"stall before the headers", Bent(manifest,
                                          [&](Route& r) {
                                              r.stall_before_headers = true;
                                              r.stall_seconds = 30;
                                          })},
        {"chunked and dropped", Bent(manifest,
                                     [&](Route& r) {
                                         r.chunked = true;
                                         r.drop_after = static_cast<long>(half);
                                     })},
        {"not found", Route::Body("<html><body>404 not found</body></html>", 404)},
        {"server error", Route::Body("<html><body>internal error</body></html>", 500)},
        {"unavailable, empty", Route::Body("", 503)},
        {"redirect loop", Route::RedirectTo("/tv/main.asp?flag=u&Ver=201")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseShortTimeoutsFor("/tv/main.asp", c.route);
        launcher.Write("app.bin", kOld);
        RunWith(c.route);
        ExpectOldOr(fresh);
    }
}

TEST_F(ServerFaultsTest, AnErrorPageKeepsTheSavedManifestOfTheLastGoodRun) {
    const std::string saved = ManifestOf({});
    launcher.Write("data/main.htm", saved);
    RunWith(Route::Body("<html><body>502 bad gateway</body></html>", 502));
    EXPECT_EQ(launcher.Read("data/main.htm"), saved);
    EXPECT_EQ(launcher.Read("app.bin"), kOld);
}

TEST_F(ServerFaultsTest, DownloadsThatGoWrongInstallNothing) {
    const std::string fresh = Payload(200000);
    const size_t part = 70000;
    // A failure that may pass (a lost connection, a time-out, a 5xx) is tried twice more; an answer
    // that came whole, or a 4xx, is not.
    constexpr int kRetried = 3;
    struct Case {
        const char* name;
        Route route;
        int requests;
    };
    const Case cases[] = {
        {"dropped midway", Bent(fresh, [&](Route& r) { r.drop_after = part; }), kRetried},
        {"dropped before the body", Bent(fresh, [&](Route& r) { r.drop_after = 0; }), kRetried},
        {"length larger than the body",
         Bent(fresh.substr(0, part),
              [&](Route& r) {
                  r.length = Route::Length::kText;
                  r.length_text = std::to_string(fresh.size());
              }),
         kRetried},
        {"length smaller than the body",
         Bent(fresh,
              [&](Route& r) {
                  r.length = Route::Length::kText;
                  r.length_text = std::to_string(part);
              }),
         1},
        {"no length, dropped",
         Bent(fresh,
              [&](Route& r) {
                  r.length = Route::Length::kNone;
                  r.drop_after = part;
              }),
         1},  // without a length, the body ends with its connection: it looks whole
        {"stall in the body",
         Bent(fresh,
              [&](Route& r) {
                  r.stall_after = part;
                  r.stall_seconds = 30;
              }),
         kRetried},
        {"stall before the headers",
         Bent(fresh,
              [&](Route& r) {
                  r.stall_before_headers = true;
                  r.stall_seconds = 30;
              }),
         kRetried},
        {"not found", Route::Body("<html><body>404 not found</body></html>", 404), 1},
        {"server error with the right length",
         Bent(std::string(fresh.size(), 'e'), [](Route& r) { r.status = 500; }), kRetried},
        {"garbage", Route::Body(Payload(4096).substr(0, 4000)), 1},
        {"the file followed by more", Route::Body(fresh + "trailing"), 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        const std::string path = "/bad/" + std::to_string(i++);
        UseShortTimeoutsFor("/bad/", c.route);
        Serve(path, c.route);
        RunWith(ManifestOf({EntryFor(fresh, "app.bin", path)}));
        EXPECT_EQ(Requested(path), c.requests);
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(ServerFaultsTest, ZipDownloadsCutShortInstallNothing) {
    const std::string fresh = Payload(100000);
    const std::string archive = ZipArchive({{"app.bin", fresh}});
    for (long cut :
         {0L, 30L, static_cast<long>(archive.size() / 2), static_cast<long>(archive.size() - 10)}) {
        SCOPED_TRACE("cut after " + std::to_string(cut));
        launcher.Write("app.bin", kOld);
        const std::string path = "/zip/" + std::to_string(cut) + ".zip";
        Serve(path, Bent(archive, [&](Route& r) { r.drop_after = cut; }));
        RunWith(ManifestOf({EntryFor(fresh, "app.bin", path)}));
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(ServerFaultsTest, BinaryGarbageAsTheManifest) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string garbage = Payload(65536 + round);
        std::shuffle(garbage.begin(), garbage.end(), random);
        // Half of the rounds carry the markers, so that the walk runs over the garbage too.
        if (round % 2 == 1) {
            garbage.insert(1000, "x[HTML_END]\n[FILE_LIST_BEGIN]\n");
        }
        RunWith(garbage);
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(ServerFaultsTest, MarkersInOddPlaces) {
    const std::string fresh = "new\n";
    Serve("/odd/app", fresh);
    const std::string entry = EntryFor(fresh, "app.bin", "/odd/app");
    struct Case {
        const char* name;
        std::string manifest;
        bool installs;
    };
    const std::string filler(10235, 'f');  // puts the next marker across the first read's end
    const Case cases[] = {
        {"end marker first", "[HTML_END]\n[FILE_LIST_BEGIN]\n" + entry + "\n", false},
        {"list inside the page", "<p>[FILE_LIST_BEGIN]\n" + entry + "\n[FILE_LIST_END]\n</p>[HTML_END]",
         false},
        {"list start at a line start inside the page",
         "<p>\n[FILE_LIST_BEGIN]\n" + entry + "\n[FILE_LIST_END]\n</p>[HTML_END]", true},
        {"list end before list start", "x[HTML_END]\n[FILE_LIST_END]\n[FILE_LIST_BEGIN]\n" + entry + "\n",
         true},
        {"list start twice", "x[HTML_END]\n[FILE_LIST_BEGIN]\n[FILE_LIST_BEGIN]\n" + entry + "\n", true},
        {"markers across a read boundary", filler + "[HTML_END]\n[FILE_LIST_BEGIN]\n" + entry + "\n", true},
        // The saved manifest's text ends at a zero byte.
        {"a zero byte before the list",
         std::string("x[HTML_END]\n") + '\0' + "\n[FILE_LIST_BEGIN]\n" + entry + "\n", false},
        {"a zero byte before the end marker",
         std::string("x") + '\0' + "[HTML_END]\n[FILE_LIST_BEGIN]\n" + entry + "\n", false},
        {"list start glued to the entry", "x[HTML_END]\n[FILE_LIST_BEGIN]" + entry + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        RunWith(c.manifest);
        EXPECT_EQ(launcher.Read("app.bin"), c.installs ? fresh : kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_F(ServerFaultsTest, AManifestOfSeveralMebibytes) {
    const std::string fresh = "new\n";
    Serve("/big/app", fresh);
    std::string page = "<html>";
    while (page.size() < 6 * 1024 * 1024) {
        page += "<p>a long page of news, line after line, with nothing in it for the launcher</p>\r\n";
    }
    RunWith(page + "[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + EntryFor(fresh, "app.bin", "/big/app") +
            "\r\n[FILE_LIST_END]\r\n");
    EXPECT_EQ(launcher.Read("app.bin"), fresh);
    EXPECT_GT(launcher.Read("data/main.htm").size(), 6u * 1024 * 1024);
}

TEST_F(ServerFaultsTest, AHundredThousandCurrentEntries) {
    // A hundred files listed a thousand times each, all current: no download, every line walked.
    std::vector<std::string> lines;
    for (int file = 0; file < 100; ++file) {
        const std::string name = "lib/part" + std::to_string(file) + ".dat";
        const std::string content = "part " + std::to_string(file);
        launcher.Write(name, content);
        lines.push_back(Md5Text(content) + " " + name + " " + server.Url("/never/" + std::to_string(file)));
    }
    std::vector<std::string> entries;
    entries.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        entries.push_back(lines[i % lines.size()]);
    }
    const std::string fresh = "new\n";
    Serve("/last/app", fresh);
    entries.push_back(EntryFor(fresh, "app.bin", "/last/app"));  // the walk reaches the end
    RunWith(ManifestOf(entries));

    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(launcher.Read("app.bin"), fresh);
    // Only the last entry is downloaded, with its two progress reports.
    EXPECT_EQ(window.EventsOf("file downloading ").size(), 1u);
    EXPECT_EQ(window.EventsOf("opening ").size() + window.EventsOf("bytes ").size(), 2u);
}

TEST_F(ServerFaultsTest, ManyEntriesThatAllMeetANotFound) {
    // Every entry downloads and meets the server's 404 page; bounded to keep the run short.
    std::vector<std::string> entries;
    for (int i = 0; i < 300; ++i) {
        entries.push_back(Md5Text("never") + " lib/missing" + std::to_string(i) + ".dat " +
                          server.Url("/gone/" + std::to_string(i)));
    }
    RunWith(ManifestOf(entries));
    EXPECT_EQ(server.Requests().size(), 301u);
    EXPECT_EQ(launcher.FilesUnder("lib"), std::vector<std::string>());
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A server that keeps sending, a little at a time, must not hold the run: the manifest fetch is
// bounded as a whole and in size, and every download by a minimum rate. The bounds are shrunk here
// (the launcher's are two minutes, 64 MiB and 1 KiB in 30 seconds).
TEST_F(ServerFaultsTest, ATricklingManifestIsGivenUpOnAsAWhole) {
    settings.limits.textWhole = std::chrono::milliseconds(1000);
    const std::string fresh = Payload(1000);
    std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + std::string(200, ' ') + "\r\n" +
                           EntryFor(fresh, "app.bin", "/late") + "\r\n[FILE_LIST_END]\r\n";
    Serve("/late", fresh);
    Route trickle = Route::Body(manifest);
    trickle.trickle_ms = 20;  // six seconds for the whole manifest

    RunWith(trickle);

    EXPECT_EQ(Requested("/late"), 0);
    EXPECT_EQ(launcher.Read("app.bin"), kOld);
    EXPECT_LT(launcher.Read("data/main.htm").size(), manifest.size());
}

TEST_F(ServerFaultsTest, AManifestBeyondItsSizeBoundIsCutThere) {
    settings.limits.textMaxBytes = 4096;
    const std::string fresh = Payload(1000);
    Serve("/early", fresh);
    Serve("/late", fresh);
    const std::string manifest = ManifestOf({EntryFor(fresh, "early.bin", "/early"), std::string(5000, '/'),
                                             EntryFor(fresh, "late.bin", "/late")});

    RunWith(manifest);

    EXPECT_EQ(launcher.Read("data/main.htm"), manifest.substr(0, 4096));
    EXPECT_EQ(Requested("/early"), 1);
    EXPECT_EQ(Requested("/late"), 0);
}

TEST_F(ServerFaultsTest, ADownloadBelowTheMinimumRateIsGivenUpAndASlowSteadyOneFinishes) {
    // The steady case keeps six times the minimum and the slow one a quarter of it: a busy machine
    // that oversleeps the server's pauses must not turn one into the other.
    settings.limits.rateWindow = std::chrono::milliseconds(500);
    settings.limits.rateMinimumBytes = 20;
    const std::string fresh = Payload(300);
    struct Case {
        const char* name;
        int trickle_ms;
        bool installed;
        int requests;
    };
    const Case cases[] = {
        {"10 bytes a second, for 30 seconds", 100, false, 3},  // tried again: a slow moment may pass
        {"250 bytes a second, for 1.2 seconds", 4, true, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/slow/" + std::to_string(i++);
        Route slow = Route::Body(fresh);
        slow.trickle_ms = c.trickle_ms;
        Serve(path, slow);
        launcher.Write("app.bin", kOld);

        RunWith(ManifestOf({EntryFor(fresh, "app.bin", path)}));

        EXPECT_EQ(launcher.Read("app.bin") == fresh, c.installed);
        EXPECT_EQ(Requested(path), c.requests);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

}  // namespace

// Entries that give their sizes: no body, length or archive of the server's takes the disk past them.
class SizedEntriesTest : public ServerFaultsTest {
  protected:
    // `content`'s entry with its size, and a zip payload's own size when there is one.
    std::string SizedEntry(const std::string& content, const std::string& path,
                           const std::string& archive = "") {
        std::string line = EntryFor(content, "app.bin", path) + " size=" + std::to_string(content.size());
        return archive.empty() ? line : line + " zsize=" + std::to_string(archive.size());
    }

    // Runs `manifest` and returns the largest disk use the launcher's directory reached.
    std::uint64_t RunMeasured(const std::string& manifest) {
        LargestDiskUse use(launcher.base());
        RunWith(manifest);
        return use.Stop();
    }
};

TEST_F(SizedEntriesTest, ABodyLongerThanTheSizeOrALengthThatDisagreesFailsAtThatSize) {
    const std::string fresh = Payload(100000);
    const std::string flood = fresh + std::string(1024 * 1024, 'x');
    struct Case {
        const char* name;
        Route route;
    };
    const Case cases[] = {
        {"the file followed by 1 MiB, announced", Route::Body(flood)},
        {"the file followed by 1 MiB, no length",
         Bent(flood, [](Route& r) { r.length = Route::Length::kNone; })},
        {"the file followed by 1 MiB, chunked", Bent(flood, [](Route& r) { r.chunked = true; })},
        {"a length of 999999999999", Bent(fresh,
                                          [](Route& r) {
                                              r.length = Route::Length::kText;
                                              r.length_text = "999999999999";
                                          })},
        {"a length short of the size", Bent(fresh,
                                            [](Route& r) {
                                                r.length = Route::Length::kText;
                                                r.length_text = "50000";
                                            })},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        const std::string path = "/sized/" + std::to_string(i++);
        Route route = c.route;
        route.headers.emplace_back("ETag", "\"v1\"");
        Serve(path, route);
        const std::uint64_t largest = RunMeasured(ManifestOf({SizedEntry(fresh, path)}));
        // The old file, the saved manifest, the lock: a few kilobytes beside the payload's size.
        EXPECT_LE(largest, fresh.size() + 16 * 1024);
        EXPECT_EQ(Requested(path), 1) << "a server that lies about the file is not asked again";
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
        EXPECT_FALSE(launcher.Exists("data/partial"));
    }
    // The same server with the true file installs it, so the failures above came from the sizes.
    Serve("/sized/true", Route::Body(fresh));
    RunWith(ManifestOf({SizedEntry(fresh, "/sized/true")}));
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
}

TEST_F(SizedEntriesTest, AZipBombIsNotUnpackedPastTheFilesSize) {
    const std::string fresh = Payload(1000);
    // 64 MiB of zeros deflate to some 64 KiB: the archive fits its zsize, its entry does not fit size.
    const std::string bomb = ZipArchive({{"app.bin", std::string(64 * 1024 * 1024, '\0')}});
    Serve("/bomb.zip", bomb);
    const std::uint64_t largest = RunMeasured(ManifestOf({SizedEntry(fresh, "/bomb.zip", bomb)}));
    EXPECT_LE(largest, bomb.size() + 16 * 1024);
    EXPECT_EQ(launcher.Read("app.bin"), kOld);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());

    // The archive of the true file, under its sizes, installs.
    const std::string archive = ZipArchive({{"app.bin", fresh}});
    Serve("/true.zip", archive);
    RunWith(ManifestOf({SizedEntry(fresh, "/true.zip", archive)}));
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
}

// A body that never ends, trickling above the minimum rate: with the entry's size it ends at that size;
// without it, at the run's bound (runWhole, plus one read's wait of at most the rate window).
TEST_F(SizedEntriesTest, AnEndlessTrickleHoldsTheStartNoLongerThanTheBound) {
    settings.limits.rateWindow = std::chrono::milliseconds(500);
    settings.limits.rateMinimumBytes = 10;  // 20 bytes a second; the trickle sends 50
    settings.limits.runWhole = std::chrono::seconds(4);
    const auto bound = settings.limits.runWhole + settings.limits.rateWindow;
    const std::string fresh = Payload(25);
    Route endless = Route::Body(fresh + std::string(1024 * 1024, 't'));
    endless.length = Route::Length::kNone;
    endless.trickle_ms = 20;
    Serve("/endless", endless);
    struct Case {
        const char* name;
        std::string entry;
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds atMost;
    };
    const Case cases[] = {
        // 26 bytes at 50 a second, and the start-up of the run.
        {"with size=", SizedEntry(fresh, "/endless"), std::chrono::milliseconds(0),
         std::chrono::milliseconds(2500)},
        // Held to the bound, and not given up on earlier: the trickle is above the minimum rate.
        {"without size=", EntryFor(fresh, "app.bin", "/endless"),
         settings.limits.runWhole - std::chrono::milliseconds(500), bound + std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        const auto started = std::chrono::steady_clock::now();
        const std::uint64_t largest = RunMeasured(ManifestOf({c.entry}));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        EXPECT_LE(largest, 16u * 1024);
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}
