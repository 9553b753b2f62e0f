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

#include "app/console/run_summary.h"
#include "launcher_process.h"
#include "lorvane_config.h"
#include "support/loopback_server.h"
#include "update/install/file_refresh.h"
#include "zip/zip_fixture.h"

namespace {

using Route = LoopbackServer::Route;

// Runs the launcher as a process of its own, with a loopback server as its http proxy, and judges
// it from outside: by its exit status, its error text, the main program's start record and the
// files in its directory. One test walks a table of server and disk faults. Two tests first time
// an undisturbed update and then use that time as the range for random kills, restoring only the
// target files in between. The last holds a download at a known point, so that its kill needs no
// luck. Each kill test ends with an undisturbed run that must complete the update.
const char kOld[] = "old application file\n";

class LauncherFaultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
            GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                         << ", which the proxy cannot answer";
        }
    }

    std::vector<std::string> Leftovers() const { return launcher.Leftovers(); }

    LauncherDir launcher;
    // Keeps a reference to `launcher` and installs its files there, so `launcher` must stay
    // declared before it: members are built in the order of their declaration.
    LauncherProcess process{launcher};
    LoopbackServer server;
};

// The faults fall into two groups. Without a usable manifest the launcher reports kExitNoUpdate
// and one reason; with a good manifest but a failed entry it reports kExitFailedInPart and names
// the file. In both groups the old file stays and the main program starts.
TEST_F(LauncherFaultsTest, TheMainProgramStartsWhateverGoesWrong) {
    const std::string fresh = MixedContent(300000);
    const std::string entry = Md5Text(fresh) + " app.bin " + server.Url("/files/app");
    const std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + entry + "\r\n";
    struct Case {
        const char* name;
        Route manifest;
        Route payload;
        long fileSizeLimit;
        int exitStatus;   // what the console says of the update
        std::string err;  // its summary
    };
    // Cut after 100000 of its 300000 bytes, with the manifest itself intact, so the failure
    // belongs to the entry and not to the whole update.
    Route dropped = Route::Body(fresh);
    dropped.drop_after = 100000;
    Route droppedManifest = Route::Body(manifest);
    // Twenty bytes reach just past the first marker: "x[HTML_END]" and its line end take 13, and
    // the other 7 are "[FILE_L". The answer is thus recognised as an update list that has no file
    // list, which gives another message than garbage does.
    droppedManifest.drop_after = 20;
    const Case cases[] = {
        {"garbage for a manifest", Route::Body(MixedContent(70000)), Route::Body(fresh), -1, kExitNoUpdate,
         "更新失败:服务器的回答不是更新列表\n"},
        {"manifest dropped", droppedManifest, Route::Body(fresh), -1, kExitNoUpdate,
         "更新失败:更新列表中没有文件列表\n"},
        {"server error", Route::Body("<html>500</html>", 500), Route::Body(fresh), -1, kExitNoUpdate,
         "更新失败:服务器的回答不是更新列表\n"},
        {"download dropped", Route::Body(manifest), dropped, -1, kExitFailedInPart,
         "更新未完成,1 个文件未能更新:\n  app.bin: 服务器无应答或连接中断\n"},
        {"download of the wrong file", Route::Body(manifest), Route::Body(fresh.substr(1)), -1,
         kExitFailedInPart, "更新未完成,1 个文件未能更新:\n  app.bin: 内容与摘要不符\n"},
        {"disk full", Route::Body(manifest), Route::Body(fresh), 100000, kExitFailedInPart,
         "更新未完成,1 个文件未能更新:\n  app.bin: 磁盘已满或无法写入\n"},
    };
    // The start record is never cleared between runs, so the expected count is the total so far: 1
    // after the first case, 7 after the refused connection at the end.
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

        EXPECT_EQ(outcome.exitStatus, c.exitStatus) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.err, c.err);
        // The main program outlives the launcher and may write its line late, so the count is
        // awaited and not read at once.
        EXPECT_TRUE(process.AwaitStarts(++started));
        EXPECT_EQ(launcher.Read("app.bin"), kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
    // No server at all: the proxy's port refuses.
    launcher.Write("app.bin", kOld);
    UnservedSite unserved;
    LauncherRunOptions options;
    options.proxy = unserved.Url("");
    LauncherOutcome outcome = process.Run(options);
    EXPECT_EQ(outcome.exitStatus, kExitNoUpdate);
    EXPECT_EQ(outcome.err, "更新失败:无法连接更新服务器\n");
    EXPECT_TRUE(process.AwaitStarts(++started));
}

TEST_F(LauncherFaultsTest, KilledAtRandomMomentsTheTargetIsAlwaysOldOrNew) {
    const std::string fresh = MixedContent(2u << 20);
    // The old file is 3145721 bytes long and the new one 2097152. The shift by seven bytes keeps
    // the old file from beginning with the new one even if MixedContent gives the same leading
    // bytes for every size; otherwise an old file cut short could pass for the new one.
    const std::string old = MixedContent(3u << 20).substr(7);
    const std::string oldDigest = Md5Text(old);
    const std::string freshDigest = Md5Text(fresh);
    const std::string staging = std::string("lib/app.bin") + kStagingSuffix;
    server.SetRoute("/files/app", Route::Body(fresh));
    server.SetRoute("/files/app.zip", Route::Body(ZipArchive({{"payload.bin", fresh}})));
    // Chooses whether the next run gets the payload zipped or plain. The digest is that of the
    // unpacked file in both cases.
    auto serveManifest = [&](bool zip) {
        server.SetRoute("/tv/main.asp",
                        Route::Body("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + freshDigest + " lib/app.bin " +
                                    server.Url(zip ? "/files/app.zip" : "/files/app") + "\r\n"));
    };
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();
    using Clock = std::chrono::steady_clock;
    // Restores the target alone. Whatever else a killed run left stays where it is for the
    // following runs to deal with, and an old file that is still intact is not written again.
    auto resetTarget = [&] {
        if (Md5Text(launcher.Read("lib/app.bin")) != oldDigest) {
            launcher.Write("lib/app.bin", old);
        }
    };

    // How long a whole update takes here, and how long its install, from the staging file's first
    // appearance to the main program's start.
    launcher.Write("lib/app.bin", old);
    serveManifest(true);
    const auto begin = Clock::now();
    pid_t pid = process.Start(options);
    // A value equal to `begin` means that the staging file has not been seen yet; only its first
    // sighting replaces it.
    auto staged = begin;
    while (process.Starts().empty() && Clock::now() - begin < std::chrono::seconds(60)) {
        if (staged == begin && launcher.Exists(staging)) {
            staged = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const auto done = Clock::now();
    process.Wait(pid);
    // Also catches the loop above running out of its 60 seconds without a start, which would make
    // the measured times meaningless.
    ASSERT_EQ(process.Starts().size(), 1u);
    ASSERT_EQ(Md5Text(launcher.Read("lib/app.bin")), freshDigest);
    using std::chrono::microseconds;
    const long whole = std::chrono::duration_cast<microseconds>(done - begin).count();
    // An install too quick for the polling to notice counts as 0, and the kills aimed at it then
    // follow the staging file's appearance without a further delay.
    const long install =
        staged == begin ? 0 : std::chrono::duration_cast<microseconds>(done - staged).count();

    // Half of the kills fall anywhere in the run; the other half wait for the install to begin. A kill
    // while the staging file exists is the case that matters most and the easiest to miss, so the
    // kills go on, within a bound, until enough of them have landed there.
    std::mt19937 random(20240611);
    int leftOld = 0;
    int leftNew = 0;
    int midInstall = 0;
    const int kKills = 24;
    const int kWantedMidInstall = 6;
    const int kMaxKills = 120;
    int kills = 0;
    long installSpan = install;
    // Makes at least 24 kills, then goes on only while fewer than 6 have left a staging file, up
    // to 120. With 4 such kills after the first 24, for example, the loop continues until two more
    // are counted or the bound is reached.
    for (int i = 0; i < kMaxKills && (i < kKills || midInstall < kWantedMidInstall); ++i, ++kills) {
        SCOPED_TRACE("kill " + std::to_string(i));
        resetTarget();
        // Together with the parity below, this pairs both payload forms with both kinds of kill:
        // of every four rounds, 0 and 1 are zipped, 2 and 3 plain, and the odd ones wait for the
        // install.
        serveManifest(i % 4 < 2);
        const bool duringInstall = i % 2 == 1;
        pid = process.Start(options, "killed");
        const auto started = Clock::now();
        if (duringInstall) {
            while (!launcher.Exists(staging) && Clock::now() - started < std::chrono::seconds(30)) {
                std::this_thread::sleep_for(microseconds(100));
            }
        }
        const long span = duringInstall ? installSpan : whole;
        std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<long>(0, span)(random)));
        // SIGKILL cannot be caught, so the launcher gets no chance to tidy up. Its end is awaited
        // before any file is looked at, since until then the files could still change.
        kill(pid, SIGKILL);
        process.Wait(pid, "killed");
        // The install measured once includes what follows it up to the main program's start, which a
        // busy machine stretches: a kill meant for the install that came after it narrows the span.
        if (duringInstall && !launcher.Exists(staging)) {
            // A span of 8000 microseconds becomes 4000, then 2000, drawing later kills closer to
            // the staging file's appearance.
            installSpan /= 2;
        }

        const std::string digest = Md5Text(launcher.Read("lib/app.bin"));
        ASSERT_TRUE(digest == oldDigest || digest == freshDigest)
            << "the target is neither the old nor the new file";
        (digest == oldDigest ? leftOld : leftNew) += 1;
        midInstall += launcher.Exists(staging);
    }
    std::printf("%d kills: %d left the old file, %d the new one, %d a staging file\n", kills, leftOld,
                leftNew, midInstall);
    EXPECT_GE(midInstall, kWantedMidInstall) << "too few of " << kills << " kills landed during an install";

    // The next whole run finishes the update and removes what the killed ones left, whatever it was.
    resetTarget();
    serveManifest(false);
    // A killed launcher may have got as far as starting the main program, so the last run is
    // counted from here and not from zero.
    const size_t starts = process.Starts().size();
    EXPECT_EQ(process.Run(options).exitStatus, 0);
    EXPECT_TRUE(process.AwaitStarts(starts + 1));
    EXPECT_EQ(Md5Text(launcher.Read("lib/app.bin")), freshDigest);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(LauncherFaultsTest, KilledDuringDownloadsInFlightEveryFileIsOldOrNew) {
    // Installs its executable under the same name in the same directory, replacing the one
    // `process` put there; this test must therefore run `parallel` only.
    LauncherProcess parallel(launcher, LORVANE_PARALLEL_LAUNCHER);
    const int kFiles = 8;
    std::vector<std::string> names, fresh, old;
    std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
    for (int n = 0; n < kFiles; ++n) {
        names.push_back("lib/part" + std::to_string(n) + ".bin");
        // Every file has its own length, 262144 to 262151 bytes new and 131069 to 131076 old, so
        // content that landed under another file's name would be noticed.
        fresh.push_back(MixedContent((256u << 10) + n));
        old.push_back(MixedContent((128u << 10) + n).substr(3));
        Route route = Route::Body(fresh.back());
        route.delay_ms = 40;  // the downloads overlap
        const std::string path = "/files/part" + std::to_string(n);
        // Odd parts are served plain with the delay, even ones as archives without it, so a kill
        // can meet both forms in one run.
        server.SetRoute(n % 2 ? path : path + ".zip",
                        n % 2 ? route : Route::Body(ZipArchive({{"payload.bin", fresh.back()}})));
        manifest += Md5Text(fresh.back()) + " " + names.back() + " " +
                    server.Url(n % 2 ? path : path + ".zip") + "\r\n";
    }
    server.KeepConnections(true);
    server.SetRoute("/tv/main.asp", Route::Body(manifest));
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();
    auto resetTargets = [&] {
        for (int n = 0; n < kFiles; ++n) {
            launcher.Write(names[n], old[n]);
        }
    };
    using Clock = std::chrono::steady_clock;
    using std::chrono::microseconds;

    // How long a whole update takes here.
    resetTargets();
    const auto begin = Clock::now();
    ASSERT_EQ(parallel.Run(options).exitStatus, 0);
    const long whole = std::chrono::duration_cast<microseconds>(Clock::now() - begin).count();
    // The highest number of requests the server had open at once. Below 2 the kills would only
    // repeat what a one-at-a-time download shows, so the test stops there.
    int most = 0;
    for (const auto& request : server.Requests()) {
        most = std::max(most, request.inFlight);
    }
    ASSERT_GE(most, 2) << "the downloads never overlapped";

    std::mt19937 random(7);
    int mixed = 0;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE("kill " + std::to_string(i));
        resetTargets();
        const pid_t pid = parallel.Start(options, "killed");
        std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<long>(0, whole)(random)));
        kill(pid, SIGKILL);
        parallel.Wait(pid, "killed");
        int updated = 0;
        for (int n = 0; n < kFiles; ++n) {
            const std::string now = launcher.Read(names[n]);
            // The promise holds for each file by itself: after a kill some files may be new while
            // others are still old.
            ASSERT_TRUE(now == old[n] || now == fresh[n]) << names[n] << " is neither old nor new";
            updated += now == fresh[n];
        }
        // Counts kills that left 1 to 7 of the 8 files updated. Timing decides how many there are,
        // so the number is printed and not required.
        mixed += updated > 0 && updated < kFiles;
    }
    std::printf("16 kills, %d of them between the first file and the last\n", mixed);

    // The next whole run finishes the update and removes what the killed ones left.
    resetTargets();
    EXPECT_EQ(parallel.Run(options).exitStatus, 0);
    for (int n = 0; n < kFiles; ++n) {
        EXPECT_TRUE(launcher.Read(names[n]) == fresh[n]) << names[n];
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(LauncherFaultsTest, ADownloadKilledMidwayIsContinuedByTheNextStart) {
    const std::string fresh = MixedContent(4u << 20);
    Route route = Route::Body(fresh);
    route.headers.emplace_back("ETag", "\"k1\"");
    Route stalling = route;
    // The server sends 1 MiB of the 4 and then holds the connection for 60 seconds. That is longer
    // than the 30 seconds the test waits for the part, so the download cannot finish before the
    // kill.
    stalling.stall_after = 1 << 20;
    stalling.stall_seconds = 60;
    server.SetRoute("/files/app", stalling);
    server.SetRoute("/tv/main.asp", Route::Body("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Text(fresh) +
                                                " app.bin " + server.Url("/files/app") + "\r\n"));
    launcher.Write("app.bin", kOld);
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();

    // Killed once a good part of the first mebibyte is on the disk, while the server holds the rest.
    pid_t pid = process.Start(options, "killed");
    std::string part;
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
        for (const std::string& file : launcher.FilesUnder("data/partial")) {
            // The length check keeps size() - 5 from wrapping around on a short name. Half a
            // mebibyte is asked for, not the whole, so bytes that were sent but are not yet on the
            // disk do not hold up the wait.
            if (file.size() > 5 && file.compare(file.size() - 5, 5, ".part") == 0 &&
                launcher.Read(file).size() >= 512u * 1024) {
                part = file;
            }
        }
        if (!part.empty() || std::chrono::steady_clock::now() - begin > std::chrono::seconds(30)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(part.empty()) << "no part of the download appeared";
    kill(pid, SIGKILL);
    process.Wait(pid, "killed");
    // Measured only after the process is gone, when the part can no longer grow, because the
    // expected Range header is built from this length.
    const size_t kept = launcher.Read(part).size();
    // The part must be an exact beginning of the new file, or appending the rest to it could never
    // give the right content.
    ASSERT_TRUE(launcher.Read(part) == fresh.substr(0, kept));

    // The same content and ETag without the stall, so the validator kept with the part still
    // matches.
    server.SetRoute("/files/app", route);
    EXPECT_EQ(process.Run(options).exitStatus, 0);
    EXPECT_TRUE(process.AwaitStarts(1));

    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of content.
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
    std::vector<LoopbackServer::Request> downloads;
    for (const auto& request : server.Requests()) {
        if (request.path == "/files/app") {
            downloads.push_back(request);
        }
    }
    // One request from the killed run and one from the next. A third would mean that the continued
    // download was thrown away and begun again.
    ASSERT_EQ(downloads.size(), 2u);
    // If 600000 bytes were kept, the request reads "bytes=600000-". If-Range makes the server send
    // only that remainder while the ETag is unchanged, and the whole file otherwise, so parts of
    // two releases are not joined.
    EXPECT_EQ(downloads[1].Header("Range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(downloads[1].Header("If-Range"), "\"k1\"");
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

}  // namespace
