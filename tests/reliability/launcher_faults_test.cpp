// The real executable under faults: whatever the server or the machine does, the launcher ends by
// itself, starts the main program and leaves the application's files old or new, never a mix; a
// launcher killed at any moment leaves the target old or new, and the next run cleans up after it.
#include <signal.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_process.h"
#include "lorvane_config.h"
#include "support/loopback_server.h"
#include "update/file_refresh.h"
#include "zip/zip_fixture.h"

namespace {

using Route = LoopbackServer::Route;

const char kOld[] = "old application file\n";

class LauncherFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
            GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                         << ", which the proxy cannot answer";
        }
    }

    // Files under data/ besides the saved manifest and the lock file, and staging files.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        for (const std::string& file : launcher.FilesUnder("")) {
            const bool kept = file == "data/main.htm" || file == "data/update.lock";
            const bool staging = file.find(kStagingSuffix) != std::string::npos;
            if ((file.rfind("data/", 0) == 0 && !kept) || staging) {
                left.push_back(file);
            }
        }
        return left;
    }

    LauncherDir launcher;
    LauncherProcess process{launcher};
    LoopbackServer server;
};

TEST_F(LauncherFaultsTest, TheMainProgramStartsWhateverGoesWrong) {
    const std::string fresh = MixedContent(300000);
    const std::string entry = Md5Text(fresh) + " app.bin " + server.Url("/files/app");
    const std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + entry + "\r\n";
    struct Case {
        const char* name;
        Route manifest;
        Route payload;
        long fileSizeLimit;
    };
    Route dropped = Route::Body(fresh);
    dropped.drop_after = 100000;
    Route droppedManifest = Route::Body(manifest);
    droppedManifest.drop_after = 20;
    const Case cases[] = {
        {"garbage for a manifest", Route::Body(MixedContent(70000)), Route::Body(fresh), -1},
        {"manifest dropped", droppedManifest, Route::Body(fresh), -1},
        {"server error", Route::Body("<html>500</html>", 500), Route::Body(fresh), -1},
        {"download dropped", Route::Body(manifest), dropped, -1},
        {"download of the wrong file", Route::Body(manifest), Route::Body(fresh.substr(1)), -1},
        {"disk full", Route::Body(manifest), Route::Body(fresh), 100000},
    };
    size_t started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write("app.bin", kOld);
        server.SetRoute("/tv/main.asp", c.manifest);
        server.SetRoute("/files/app", c.payload);
        LauncherRunOptions options;
        options.proxy = server.ProxyUrl();
        options.fileSizeLimit = c.fileSizeLimit;
        LauncherOutcome outcome = process.Run(options);

        EXPECT_EQ(outcome.exitStatus, 0) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(process.AwaitStarts(++started));
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
    // No server at all: the proxy's port refuses.
    launcher.Write("app.bin", kOld);
    LauncherRunOptions options;
    options.proxy = UnservedUrl("");
    EXPECT_EQ(process.Run(options).exitStatus, 0);
    EXPECT_TRUE(process.AwaitStarts(++started));
}

TEST_F(LauncherFaultsTest, KilledAtRandomMomentsTheTargetIsAlwaysOldOrNew) {
    // Large enough that the download, the unpacking and the install each take a while.
    const std::string fresh = MixedContent(6u << 20);
    const std::string old = MixedContent(5u << 20).substr(7);
    const std::string oldDigest = Md5Text(old);
    const std::string freshDigest = Md5Text(fresh);
    server.SetRoute("/files/app", Route::Body(fresh));
    server.SetRoute("/files/app.zip", Route::Body(ZipArchive({{"payload.bin", fresh}})));
    auto manifest = [&](bool zip) {
        return "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + freshDigest + " lib/app.bin " +
               server.Url(zip ? "/files/app.zip" : "/files/app") + "\r\n";
    };
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();

    // How long an update takes here, up to the main program's start.
    launcher.Write("lib/app.bin", old);
    server.SetRoute("/tv/main.asp", Route::Body(manifest(true)));
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = process.Start(options);
    ASSERT_TRUE(process.AwaitStarts(1));
    const auto span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    process.Wait(pid);
    ASSERT_EQ(Md5Text(launcher.Read("lib/app.bin")), freshDigest);

    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> moment(0, span.count());
    int killedOld = 0;
    int killedNew = 0;
    int killedMidInstall = 0;
    const int kKills = 30;
    for (int i = 0; i < kKills; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        if (Md5Text(launcher.Read("lib/app.bin")) != oldDigest) {
            launcher.Write("lib/app.bin", old);
        }
        server.SetRoute("/tv/main.asp", Route::Body(manifest(i % 2 == 0)));
        pid = process.Start(options, "killed");
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, SIGKILL);
        process.Wait(pid, "killed");

        const std::string digest = Md5Text(launcher.Read("lib/app.bin"));
        ASSERT_TRUE(digest == oldDigest || digest == freshDigest)
            << "the target is neither the old nor the new file";
        (digest == oldDigest ? killedOld : killedNew) += 1;
        killedMidInstall += launcher.Exists(std::string("lib/app.bin") + kStagingSuffix);
    }
    std::printf("kills: %d left the old file, %d the new one, %d in the middle of an install\n", killedOld,
                killedNew, killedMidInstall);

    // The next whole run finishes the update and removes what the killed ones left.
    if (Md5Text(launcher.Read("lib/app.bin")) != oldDigest) {
        launcher.Write("lib/app.bin", old);
    }
    const size_t starts = process.Starts().size();
    EXPECT_EQ(process.Run(options).exitStatus, 0);
    EXPECT_TRUE(process.AwaitStarts(starts + 1));
    EXPECT_EQ(Md5Text(launcher.Read("lib/app.bin")), freshDigest);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

}  // namespace
