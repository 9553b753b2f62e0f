// Downloads that stop early, against a loopback server: kept under data/partial/ and continued at
// the next run with a range request naming the server's validator, started again cleanly when the
// server ignores ranges or its file changed, tried again within the run after a failure that may
// pass; and the parts' clean-up and bound.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"

namespace {

using Route = LoopbackServer::Route;
using Files = std::vector<std::string>;

const char kOld[] = "the old contents";

// Bytes that no cut or splice turns into each other by chance.
std::string Payload(size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    unsigned value = seed;
    for (char& byte : bytes) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

Route WithValidator(const std::string& body, const std::string& name, const std::string& value) {
    Route route = Route::Body(body);
    route.headers.emplace_back(name, value);
    return route;
}

class ResumableDownloadTest : public ::testing::Test {
  protected:
    // `directory` (UTF-8) names the launcher's directory.
    explicit ResumableDownloadTest(const std::string& directory = "launcher") : launcher(directory) {
        server.KeepConnections(true);
        settings.retry.pauses.clear();  // one attempt per run, unless a test asks for more
    }

    std::string Entry(const std::string& content, const std::string& relative,
                      const std::string& path) const {
        return Md5Text(content) + " " + relative + " " + server.Url(path);
    }

    void Run(const std::vector<std::string>& entries) {
        std::string manifest = "<html></html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
        for (const std::string& line : entries) {
            manifest += line + "\r\n";
        }
        server.SetRoute("/tv/main.asp", Route::Body(manifest + "[FILE_LIST_END]\r\n"));
        window.events.clear();
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }

    // The requests for `path`, oldest first.
    std::vector<LoopbackServer::Request> RequestsFor(const std::string& path) const {
        std::vector<LoopbackServer::Request> found;
        for (const auto& request : server.Requests()) {
            if (request.path == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    Files Parts() const { return launcher.FilesUnder("data/partial"); }

    // The one part kept, as bytes.
    std::string OnlyPart() const {
        for (const std::string& file : Parts()) {
            if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0) {
                return launcher.Read(file);
            }
        }
        ADD_FAILURE() << "no part kept";
        return std::string();
    }

    LauncherDir launcher;
    LoopbackServer server;
    RecordingWindow window;
    UpdateRunSettings settings;
};

TEST_F(ResumableDownloadTest, ACutDownloadIsContinuedAtTheNextRun) {
    const std::string fresh = Payload(200000);
    struct Case {
        size_t cut;
        const char* validator;
        const char* value;
    };
    const Case cases[] = {
        {1, "ETag", "\"v1\""},
        {70000, "ETag", "\"v1\""},
        {fresh.size() - 1, "ETag", "\"v1\""},
        {120000, "Last-Modified", "Wed, 16 Dec 2026 10:00:00 GMT"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cut) + " " + c.validator);
        launcher.Write("app.bin", kOld);
        const std::string path = "/cut/" + std::to_string(i++);
        Route cut = WithValidator(fresh, c.validator, c.value);
        cut.drop_after = static_cast<long>(c.cut);
        server.SetRoute(path, cut);

        Run({Entry(fresh, "app.bin", path)});
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_TRUE(OnlyPart() == fresh.substr(0, c.cut));

        server.SetRoute(path, WithValidator(fresh, c.validator, c.value));
        Run({Entry(fresh, "app.bin", path)});

        EXPECT_TRUE(launcher.Read("app.bin") == fresh);
        auto requests = RequestsFor(path);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[0].HasHeader("Range"));
        EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(c.cut) + "-");
        EXPECT_EQ(requests[1].Header("If-Range"), c.value);
        // The bar counts the whole file, the part that was there included.
        ASSERT_FALSE(window.EventsOf("bytes ").empty());
        EXPECT_EQ(window.EventsOf("bytes ").back(), "200000/200000");
        EXPECT_EQ(Parts(), Files());
    }
}

// The index and the parts are renamed through the platform's own calls. The C library's rename reads
// a name in the ANSI code page, not as the launcher's UTF-8: on Windows a directory named outside
// ASCII once turned resuming off, the index never saved.
class ResumableDownloadInAChineseNamedDirectoryTest : public ResumableDownloadTest {
  protected:
    ResumableDownloadInAChineseNamedDirectoryTest() : ResumableDownloadTest(u8"游戏目录") {}
};

TEST_F(ResumableDownloadInAChineseNamedDirectoryTest, ACutDownloadIsContinued) {
    const std::string fresh = Payload(200000);
    launcher.Write("app.bin", kOld);
    Route cut = WithValidator(fresh, "ETag", "\"v1\"");
    cut.drop_after = 70000;
    server.SetRoute("/cut", cut);
    Run({Entry(fresh, "app.bin", "/cut")});
    EXPECT_TRUE(OnlyPart() == fresh.substr(0, 70000));
    EXPECT_FALSE(launcher.Exists("data/partial/index.new"));

    server.SetRoute("/cut", WithValidator(fresh, "ETag", "\"v1\""));
    Run({Entry(fresh, "app.bin", "/cut")});
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
    const auto requests = RequestsFor("/cut");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=70000-");
    EXPECT_EQ(Parts(), Files());
}

TEST_F(ResumableDownloadTest, AServerThatIgnoresRangesGivesACleanRestart) {
    const std::string fresh = Payload(200000);
    launcher.Write("app.bin", kOld);
    Route route = WithValidator(fresh, "ETag", "\"v1\"");
    route.ignore_ranges = true;
    route.drop_after = 70000;
    server.SetRoute("/whole", route);
    Run({Entry(fresh, "app.bin", "/whole")});

    route.drop_after = -1;
    server.SetRoute("/whole", route);
    Run({Entry(fresh, "app.bin", "/whole")});

    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
    auto requests = RequestsFor("/whole");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=70000-");
    EXPECT_EQ(Parts(), Files());
}

TEST_F(ResumableDownloadTest, AnArchiveChangedOnTheServerIsFetchedAgainWhole) {
    // The same unpacked file in two archives whose bytes differ from the first entry's name on: a
    // part of the first continued with the second would be a broken archive.
    const std::string content = Payload(150000, 7);
    const std::string first = ZipArchive({{"a.bin", content}});
    const std::string second = ZipArchive({{"payload.bin", content}});
    launcher.Write("app.bin", kOld);
    Route cut = WithValidator(first, "ETag", "\"first\"");
    cut.drop_after = 1000;
    server.SetRoute("/app.zip", cut);
    Run({Entry(content, "app.bin", "/app.zip")});
    EXPECT_EQ(OnlyPart(), first.substr(0, 1000));

    server.SetRoute("/app.zip", WithValidator(second, "ETag", "\"second\""));
    Run({Entry(content, "app.bin", "/app.zip")});

    EXPECT_TRUE(launcher.Read("app.bin") == content);
    auto requests = RequestsFor("/app.zip");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("If-Range"), "\"first\"");
    EXPECT_EQ(Parts(), Files());
}

TEST_F(ResumableDownloadTest, FailuresThatMayPassAreTriedAgainWithinTheRun) {
    settings.retry = QuickRunSettings().retry;
    const std::string fresh = Payload(180000);
    struct Case {
        const char* name;
        Route route;
        size_t requests;
        bool installed;
        std::vector<std::string> ranges;  // of the requests after the first
    };
    Route reset = WithValidator(fresh, "ETag", "\"r\"");
    reset.drop_after = 70000;  // every answer is cut after 70,000 bytes: three carry the file
    Route busy = WithValidator(fresh, "ETag", "\"b\"");
    busy.fail_first = 2;
    Route down = busy;
    down.fail_first = 3;
    Route gone = WithValidator(fresh, "ETag", "\"g\"");
    gone.fail_first = 1;
    gone.fail_status = 404;
    const Case cases[] = {
        {"connection reset, continued", reset, 3, true, {"bytes=70000-", "bytes=140000-"}},
        {"503 twice, then the file", busy, 3, true, {"", ""}},
        {"503 every time", down, 3, false, {"", ""}},
        {"404: not tried again", gone, 1, false, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        const std::string path = "/retry/" + std::to_string(i++);
        server.SetRoute(path, c.route);

        Run({Entry(fresh, "app.bin", path)});

        EXPECT_EQ(launcher.Read("app.bin") == fresh, c.installed);
        auto requests = RequestsFor(path);
        ASSERT_EQ(requests.size(), c.requests);
        for (size_t r = 1; r < requests.size(); ++r) {
            EXPECT_EQ(requests[r].Header("Range"), c.ranges[r - 1]) << "request " << r;
        }
    }
}

TEST_F(ResumableDownloadTest, PartsAreBoundedAndGoWhenTheirEntryIsNoLongerListed) {
    // Below one file: the largest size a current entry declares (100,000) is the bound.
    settings.partialBudget = 50000;
    std::vector<std::string> entries;
    for (int i = 0; i < 3; ++i) {
        const std::string body = Payload(100000, 10 + i);
        const std::string path = "/bounded/" + std::to_string(i);
        Route cut = WithValidator(body, "ETag", "\"" + std::to_string(i) + "\"");
        cut.drop_after = 60000;
        server.SetRoute(path, cut);
        entries.push_back(Entry(body, "f" + std::to_string(i) + ".bin", path) + " size=100000");
    }
    Run(entries);
    // 3 x 60,000 bytes do not fit in 100,000: the oldest parts went, the newest stayed.
    EXPECT_EQ(OnlyPart(), Payload(100000, 12).substr(0, 60000));

    Run({Entry("other", "other.bin", "/other")});
    EXPECT_EQ(Parts(), Files());
}

// The bound comes from the launcher and the manifest: a server that announces a length it never sends
// and cuts late grows no part past the budget, in one run or in several.
TEST_F(ResumableDownloadTest, AnAnnouncedLengthNeverRaisesTheBound) {
    settings.partialBudget = 100000;
    const std::string body = Payload(400000);
    Route liar = WithValidator(body, "ETag", "\"v1\"");
    liar.length = Route::Length::kText;
    liar.length_text = "999999999999";
    liar.ignore_ranges = true;      // every attempt sends from the first byte again
    liar.drop_after = body.size();  // and cuts once the body is out, not at the receive time-out
    server.SetRoute("/liar", liar);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        launcher.Write("app.bin", kOld);
        Run({Entry(body, "app.bin", "/liar")});
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        uint64_t kept = 0;
        for (const std::string& file : Parts()) {
            kept += launcher.Read(file).size();
        }
        EXPECT_LE(kept, 100000u + 4096u);  // the parts and the index
    }
    // Declared, the size refuses the lying length before a byte is kept.
    Run({Entry(body, "app.bin", "/liar") + " size=400000"});
    EXPECT_EQ(Parts(), Files());
}

// The parts' budget bounds what is kept, not what a manifest without sizes may install: a file larger
// than the budget still downloads whole, as launchers always did.
TEST_F(ResumableDownloadTest, AFileLargerThanTheBudgetWithoutASizeStillInstalls) {
    settings.partialBudget = 100000;
    const std::string body = Payload(400000);
    server.SetRoute("/large", WithValidator(body, "ETag", "\"v1\""));
    launcher.Write("app.bin", kOld);
    Run({Entry(body, "app.bin", "/large")});
    EXPECT_TRUE(launcher.Read("app.bin") == body);
}

// Before a download, room is made for its declared size: the oldest part that no entry took yet goes.
TEST_F(ResumableDownloadTest, RoomIsMadeOldestFirstBeforeADownload) {
    settings.partialBudget = 100000;
    const std::string a = Payload(30000, 1), b = Payload(30000, 2), c = Payload(80000, 3);
    server.SetRoute("/a", [&] {
        Route r = WithValidator(a, "ETag", "\"a\"");
        r.drop_after = 20000;
        return r;
    }());
    server.SetRoute("/b", [&] {
        Route r = WithValidator(b, "ETag", "\"b\"");
        r.drop_after = 20000;
        return r;
    }());
    Run({Entry(a, "a.bin", "/a") + " size=30000", Entry(b, "b.bin", "/b") + " size=30000"});
    EXPECT_EQ(Parts().size(), 3u);  // two parts and the index

    server.SetRoute("/a", WithValidator(a, "ETag", "\"a\""));
    server.SetRoute("/b", WithValidator(b, "ETag", "\"b\""));
    server.SetRoute("/c", WithValidator(c, "ETag", "\"c\""));
    // 80,000 for c leave 20,000 beside it: a's part, the older, goes; b's stays and is continued.
    Run({Entry(c, "c.bin", "/c") + " size=80000", Entry(a, "a.bin", "/a") + " size=30000",
         Entry(b, "b.bin", "/b") + " size=30000"});
    EXPECT_TRUE(launcher.Read("a.bin") == a);
    EXPECT_TRUE(launcher.Read("b.bin") == b);
    EXPECT_TRUE(launcher.Read("c.bin") == c);
    EXPECT_FALSE(RequestsFor("/a").back().HasHeader("Range"));
    EXPECT_EQ(RequestsFor("/b").back().Header("Range"), "bytes=20000-");
}

// A kept part checked against the size: a partial answer whose total, or whose length with the part,
// disagrees fails without growing the part.
TEST_F(ResumableDownloadTest, APartialAnswerThatDisagreesWithTheSizeFails) {
    const std::string fresh = Payload(100000);
    const std::string entry = Entry(fresh, "app.bin", "/ranged") + " size=100000";
    struct Case {
        const char* name;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"a total of 5,000,000", "bytes 60000-99999/5000000", fresh.substr(60000)},
        {"the right total, a longer body", "bytes 60000-99999/100000",
         fresh.substr(60000) + Payload(50000, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        Route cut = WithValidator(fresh, "ETag", "\"v1\"");
        cut.drop_after = 60000;
        server.SetRoute("/ranged", cut);
        Run({entry});
        ASSERT_EQ(OnlyPart().size(), 60000u);

        Route lying = WithValidator(c.body, "ETag", "\"v1\"");
        lying.status = 206;
        lying.ignore_ranges = true;
        lying.headers.emplace_back("Content-Range", c.contentRange);
        server.SetRoute("/ranged", lying);
        Run({entry});
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_EQ(Parts(), Files());
    }
}

TEST_F(ResumableDownloadTest, AServerWithoutValidatorsLeavesNothingBehind) {
    const std::string fresh = Payload(100000);
    launcher.Write("app.bin", kOld);
    Route cut = Route::Body(fresh);
    cut.drop_after = 50000;
    server.SetRoute("/plain", cut);
    Run({Entry(fresh, "app.bin", "/plain")});
    EXPECT_EQ(Parts(), Files());

    server.SetRoute("/plain", Route::Body(fresh));
    Run({Entry(fresh, "app.bin", "/plain")});
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
    EXPECT_FALSE(RequestsFor("/plain").back().HasHeader("Range"));
}

}  // namespace
