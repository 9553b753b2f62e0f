// The update run with several downloads in flight, against a loopback server that counts the requests
// it is answering at once: the bound on transfers and connections, each file's outcome its own, the
// combined bar, two entries of one file, and the default build's one request at a time.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/run_outcome.h"
#include "update/update_run.h"

namespace {

using Route = LoopbackServer::Route;

// Distinct bytes for file `n`, `size` of them.
std::string Content(int n, size_t size) {
    std::string bytes;
    for (size_t i = 0; bytes.size() < size; ++i) {
        bytes += "file " + std::to_string(n) + " line " + std::to_string(i) + "\n";
    }
    bytes.resize(size);
    return bytes;
}

class ParallelRefreshTest : public ::testing::Test {
  protected:
    ParallelRefreshTest() {
        server.KeepConnections(true);
        settings.parallelDownloads = 3;
    }

    // An entry line for `relative`, whose payload `content` is served at /files/<relative> by `route`
    // (its body replaced), with the file's size when `sized`.
    std::string Entry(const std::string& relative, const std::string& content, Route route = Route(),
                      bool sized = true) {
        route.body = content;
        server.SetRoute("/files/" + relative, route);
        std::string line = Md5Text(content) + " " + relative + " " + server.Url("/files/" + relative);
        return sized ? line + " size=" + std::to_string(content.size()) : line;
    }

    void Run(const std::vector<std::string>& lines) {
        server.SetRoute("/tv/main.asp", Route::Body(ManifestOf(lines)));
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, outcome, settings);
    }

    std::vector<LoopbackServer::Request> Downloads() const {
        std::vector<LoopbackServer::Request> found;
        for (const auto& request : server.Requests()) {
            if (request.path.rfind("/files/", 0) == 0) {
                found.push_back(request);
            }
        }
        return found;
    }

    LoopbackServer server;
    LauncherDir launcher;
    RecordingWindow window;
    RunOutcome outcome;
    UpdateRunSettings settings = QuickRunSettings();
};

TEST_F(ParallelRefreshTest, NeverMoreTransfersOrConnectionsThanAllowedAndEveryFileArrives) {
    Route slow;
    slow.delay_ms = 150;  // long enough that the transfers overlap
    std::vector<std::string> lines;
    std::vector<std::string> contents;
    for (int n = 0; n < 12; ++n) {
        const std::string name = "dir" + std::to_string(n % 2) + "/f" + std::to_string(n) + ".bin";
        contents.push_back(Content(n, 8192));
        launcher.Write(name, "old " + std::to_string(n));
        lines.push_back(Entry(name, contents.back(), slow));
    }
    Run(lines);

    for (int n = 0; n < 12; ++n) {
        EXPECT_EQ(launcher.Read("dir" + std::to_string(n % 2) + "/f" + std::to_string(n) + ".bin"),
                  contents[n]);
    }
    EXPECT_EQ(outcome.Result(), RunResult::kCompleted);
    const auto downloads = Downloads();
    ASSERT_EQ(downloads.size(), 12u);
    int most = 0;
    std::set<int> connections;
    for (const auto& request : downloads) {
        most = std::max(most, request.inFlight);
        connections.insert(request.connection);
    }
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 2) << "the downloads never overlapped";
    EXPECT_LE(connections.size(), 3u);
    EXPECT_TRUE(launcher.FilesUnder("data/unpack_tmp").empty());
}

TEST_F(ParallelRefreshTest, EachFilesOutcomeIsItsOwn) {
    settings.limits.rateWindow = std::chrono::milliseconds(300);
    settings.runLog = true;
    Route missing;
    missing.status = 404;
    Route stalling;
    stalling.stall_after = 1000;
    stalling.stall_seconds = 1;  // past the rate window; a client that reads to the end waits no longer
    Route dropping;
    dropping.drop_after = 500;
    Route slow;
    slow.delay_ms = 50;
    const std::vector<std::string> names = {"a.bin",   "missing.bin", "stalls.bin", "wrong.bin",
                                            "cut.bin", "b.bin",       "c.bin"};
    for (const std::string& name : names) {
        launcher.Write(name, "old " + name);
    }
    const std::string wrongServed = Content(4, 3000);
    std::string wrongLine = Entry("wrong.bin", wrongServed, slow);
    wrongLine.replace(0, 32, Md5Text("what the manifest promised"));
    Run({Entry("a.bin", Content(1, 5000), slow), Entry("missing.bin", Content(2, 100), missing),
         Entry("stalls.bin", Content(3, 4000), stalling), wrongLine,
         Entry("cut.bin", Content(5, 2000), dropping), Entry("b.bin", Content(6, 7000), slow),
         Entry("c.bin", Content(7, 100), slow)});

    EXPECT_EQ(launcher.Read("a.bin"), Content(1, 5000));
    EXPECT_EQ(launcher.Read("b.bin"), Content(6, 7000));
    EXPECT_EQ(launcher.Read("c.bin"), Content(7, 100));
    for (const char* name : {"missing.bin", "stalls.bin", "wrong.bin", "cut.bin"}) {
        EXPECT_EQ(launcher.Read(name), "old " + std::string(name));
    }
    // Told in the list's order, each with its own reason.
    ASSERT_EQ(outcome.named().size(), 4u);
    const std::vector<std::pair<std::string, RefreshOutcome>> expected = {
        {"missing.bin", RefreshOutcome::kNotFound},
        {"stalls.bin", RefreshOutcome::kNoAnswer},
        {"wrong.bin", RefreshOutcome::kDigestMismatch},
        {"cut.bin", RefreshOutcome::kNoAnswer},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcome.named()[i].path, expected[i].first);
        EXPECT_EQ(outcome.named()[i].reason, expected[i].second) << expected[i].first;
    }
    // Every file in the log, in the list's order.
    const std::string log = launcher.Read("data/last-run.log");
    size_t at = 0;
    for (const std::string& name : names) {
        const size_t found = log.find(" " + name, at);
        ASSERT_NE(found, std::string::npos) << name << " is not in the log after the one before:\n" << log;
        at = found;
    }
    // Every download that was announced ends with a report of its own.
    const auto reports = window.FileReports();
    for (const std::string& name : names) {
        const size_t begun = std::count(reports.begin(), reports.end(), "downloading " + name);
        const size_t ended = std::count_if(reports.begin(), reports.end(), [&](const std::string& report) {
            return report == "done " + name || report == "failed " + name;
        });
        EXPECT_EQ(begun, 1u) << name;
        EXPECT_EQ(ended, 1u) << name;
    }
}

TEST_F(ParallelRefreshTest, TheBarCountsEveryOutOfDateFileTogether) {
    // One file without its size in the manifest: counted at the length its server announces.
    const std::vector<std::string> lines = {
        Entry("one.bin", Content(1, 20000)), Entry("two.bin", Content(2, 30000)),
        Entry("three.bin", Content(3, 40000), Route(), false), Entry("four.bin", Content(4, 10000))};
    launcher.Write("two.bin", Content(2, 30000));  // current: not counted
    Run(lines);

    const auto opening = window.EventsOf("opening ");
    ASSERT_EQ(opening.size(), 1u) << "the bar must open once";
    const auto bytes = window.EventsOf("bytes ");
    ASSERT_FALSE(bytes.empty());
    int64_t last = 0;
    for (const std::string& event : bytes) {
        const int64_t received = std::stoll(event.substr(0, event.find('/')));
        EXPECT_GE(received, last) << "the bar went back";
        last = received;
    }
    EXPECT_EQ(bytes.back(), "70000/70000");
}

TEST_F(ParallelRefreshTest, TwoEntriesOfOneFileAreNeverInFlightTogether) {
    Route slow;
    slow.delay_ms = 100;
    launcher.Write("same.txt", "old");
    const std::string first = Entry("same.txt", "first release", slow);
    // The second entry's payload at another path, with the same target.
    server.SetRoute("/files/second", Route::Body("second release"));
    const std::string second = Md5Text("second release") + " same.txt " + server.Url("/files/second");
    Run({first, Entry("other.txt", "other", slow), second});

    // As one after another: the later entry is the one that stays.
    EXPECT_EQ(launcher.Read("same.txt"), "second release");
    EXPECT_EQ(launcher.Read("other.txt"), "other");
    const auto downloads = Downloads();
    ASSERT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads.back().path, "/files/second");
    EXPECT_EQ(downloads.back().inFlight, 1);
}

TEST(ParallelRefreshDefaultTest, TheDefaultBuildMakesOneRequestAtATimeInTheListsOrder) {
    UpdateRunSettings settings = QuickRunSettings();
    ASSERT_EQ(settings.parallelDownloads, 1u);
    LoopbackServer server;
    server.KeepConnections(true);
    LauncherDir launcher;
    RecordingWindow window;
    Route slow = Route::Body("");
    slow.delay_ms = 30;
    std::vector<std::string> lines;
    std::vector<std::string> order = {"/tv/main.asp?flag=u&Ver=201"};
    for (int n = 0; n < 5; ++n) {
        const std::string path = "/files/f" + std::to_string(n);
        slow.body = Content(n, 3000);
        server.SetRoute(path, slow);
        lines.push_back(Md5Text(slow.body) + " f" + std::to_string(n) + " " + server.Url(path));
        order.push_back(path);
    }
    server.SetRoute("/tv/main.asp", Route::Body(ManifestOf(lines)));
    RunUpdateIn(launcher.base(), server.Url(order[0]), window, settings);

    std::vector<std::string> seen;
    for (const auto& request : server.Requests()) {
        seen.push_back(request.path);
        EXPECT_EQ(request.inFlight, 1) << request.path;
        EXPECT_EQ(request.connection, 1) << request.path;
    }
    EXPECT_EQ(seen, order);
}

}  // namespace
