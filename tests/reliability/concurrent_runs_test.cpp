// Launchers that run at the same time. One update at a time holds data/update.lock; another launcher
// waits for it (within a bound), then goes on. Whatever the timing, every launcher starts the main
// program, the files end right, and nothing is left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "launcher_process.h"
#include "lorvane_config.h"
#include "platform/exclusive_file_lock.h"
#include "run_fixture.h"
#include "zip/zip_fixture.h"

namespace {

using Route = LoopbackServer::Route;
using std::chrono::milliseconds;

// Every test starts from an old app.bin and a served manifest whose only entry replaces it with
// "new\n", so the content of app.bin afterwards tells whether the run updated. The tests contend
// with the run by locking LockPath() through their own ExclusiveFileLock.
class UpdateLockTest : public RunFixture {
  protected:
    UpdateLockTest() {
        launcher.Write("app.bin", "old\n");
        Serve("/files/app", "new\n");
        server.SetRoute("/tv/main.asp",
                        Route::Body(ManifestOf({EntryFor("new\n", "app.bin", "/files/app")})));
        // Short, so that a run which never gets the lock soon gives up; tests in which the lock
        // comes free raise it before they start the run.
        settings.lockWait = milliseconds(700);
    }

    std::string LockPath() const { return launcher.Path("data/update.lock"); }
};

TEST_F(UpdateLockTest, ARunGoesOnWithoutUpdatingWhenTheLockStaysTaken) {
    // Creates data/ as well: TryLock reports kUnavailable, not kLocked, when the directory is
    // missing.
    launcher.Write("data/update.lock", "");
    ExclusiveFileLock other;
    ASSERT_EQ(other.TryLock(LockPath()), ExclusiveFileLock::Result::kLocked);

    RunServed();

    // Not even the manifest is fetched without the lock.
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(launcher.Read("app.bin"), "old\n");
    EXPECT_TRUE(other.IsHeld());
}

TEST_F(UpdateLockTest, ARunWaitsForTheLockAndThenUpdates) {
    launcher.Write("data/update.lock", "");
    ExclusiveFileLock other;
    ASSERT_EQ(other.TryLock(LockPath()), ExclusiveFileLock::Result::kLocked);
    // Far above the 400 ms after which the lock is released, so a slow machine does not exhaust
    // the wait.
    settings.lockWait = milliseconds(60000);
    // RunServed() blocks this thread, so the release has to come from another. The lambda refers
    // to `other`, which must outlive it; the join below ensures that.
    std::thread release([&] {
        std::this_thread::sleep_for(milliseconds(400));
        other.Release();
    });
    RunServed();
    release.join();

    EXPECT_EQ(launcher.Read("app.bin"), "new\n");
}

TEST_F(UpdateLockTest, TheSystemReleasesTheLockOfAProcessThatDied) {
    launcher.Write("data/update.lock", "");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The lock is taken in the child only, so that process's death alone must free it.
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ExclusiveFileLock lock;
        char taken = lock.TryLock(LockPath()) == ExclusiveFileLock::Result::kLocked ? 'y' : 'n';
        // The byte carries the result and also the timing: the parent's read blocks until the
        // attempt is over, so the probe cannot come too early.
        if (write(ready[1], &taken, 1) != 1) {
            _exit(1);
        }
        pause();  // killed while holding the lock
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(read(ready[0], &taken, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(taken, 'y');

    ExclusiveFileLock probe;
    EXPECT_EQ(probe.TryLock(LockPath()), ExclusiveFileLock::Result::kBusy);
    kill(holder, SIGKILL);
    // SIGKILL takes effect asynchronously; once the child is reaped, its descriptors are closed
    // and the run cannot meet a lock still held by it.
    waitpid(holder, nullptr, 0);

    settings.lockWait = milliseconds(60000);
    RunServed();
    EXPECT_EQ(launcher.Read("app.bin"), "new\n");
}

TEST_F(UpdateLockTest, TheLockIsReleasedWhenTheRunEnds) {
    RunServed();
    ASSERT_EQ(launcher.Read("app.bin"), "new\n");
    ExclusiveFileLock after;
    EXPECT_EQ(after.TryLock(LockPath()), ExclusiveFileLock::Result::kLocked);
}

TEST(ExclusiveFileLock, ExcludesOtherHoldersAndIsNotInheritedByStartedPrograms) {
    TempDir dir;
    const std::string path = dir.Path("update.lock");
    ExclusiveFileLock first;
    ExclusiveFileLock second;
    ASSERT_EQ(first.TryLock(path), ExclusiveFileLock::Result::kLocked);
    EXPECT_EQ(second.TryLock(path), ExclusiveFileLock::Result::kBusy);

    // A program started while the lock is held does not keep it once the holder lets go. The pipe's
    // end closes on exec, so its end of file says that the program runs.
    int started[2];
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent's own copy of the write end would keep the pipe open, and the read
    // below would never see end of file.
    close(started[1]);
    char byte;
    ASSERT_EQ(read(started[0], &byte, 1), 0);
    close(started[0]);
    first.Release();
    // The sleeping program is still meant to be running here; had it inherited the lock, this
    // attempt could find it busy.
    EXPECT_EQ(second.TryLock(path), ExclusiveFileLock::Result::kLocked);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    EXPECT_EQ(first.TryLock(dir.Path("missing/update.lock")), ExclusiveFileLock::Result::kUnavailable);
    EXPECT_FALSE(first.IsHeld());
}

TEST(ConcurrentLaunchers, TwoStartedTogetherBothLaunchAndLeaveTheFilesRight) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    LauncherDir launcher;
    LauncherProcess process(launcher);
    LoopbackServer server;
    const std::string fresh = std::string(3u << 20, 'n') + "new";
    server.SetRoute("/files/app", Route::Body(fresh));
    // The manifest gives the digest of the unpacked lib.bin, not of the archive.
    server.SetRoute("/files/lib.zip", Route::Body(ZipArchive({{"lib.bin", "library, new"}})));
    server.SetRoute("/tv/main.asp",
                    Route::Body("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Text(fresh) + " app.bin " +
                                server.Url("/files/app") + "\r\n" + Md5Text("library, new") +
                                " lib/lib.bin " + server.Url("/files/lib.zip") + "\r\n"));
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();

    const int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        launcher.Write("app.bin", "old");
        launcher.Write("lib/lib.bin", "library, old");
        // Requests and starts accumulate over the rounds, so each round counts from its own
        // baseline: with 4 earlier starts it awaits 6.
        const size_t requestsBefore = server.Requests().size();
        const size_t startsBefore = process.Starts().size();

        pid_t first = process.Start(options, "first");
        // Started before the first is waited for, so that the two can overlap.
        pid_t second = process.Start(options, "second");
        LauncherOutcome a = process.Wait(first, "first");
        LauncherOutcome b = process.Wait(second, "second");

        EXPECT_EQ(a.exitStatus, 0);
        EXPECT_EQ(b.exitStatus, 0);
        // The main program may record its start after its launcher has exited, hence a wait
        // instead of a direct count.
        EXPECT_TRUE(process.AwaitStarts(startsBefore + 2));
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(fresh));
        EXPECT_EQ(launcher.Read("lib/lib.bin"), "library, new");
        // The second update found the files current: each was downloaded once.
        int downloads = 0;
        const auto requests = server.Requests();
        for (size_t i = requestsBefore; i < requests.size(); ++i) {
            // Adds 1 for a path that begins with /files/, leaving manifest requests out. One
            // updating launcher gives 2, one per entry; two would give 4.
            downloads += requests[i].path.rfind("/files/", 0) == 0;
        }
        EXPECT_EQ(downloads, 2);
        std::vector<std::string> left;
        // Whatever is neither a target, a program, the saved manifest nor the lock counts as left
        // behind, such as a temporary file of either launcher.
        for (const std::string& file : launcher.FilesUnder("")) {
            if (file != "app.bin" && file != "lib/lib.bin" && file != "lorvane" &&
                file != LORVANE_MAIN_PROGRAM && file != "data/main.htm" && file != "data/update.lock") {
                left.push_back(file);
            }
        }
        EXPECT_EQ(left, std::vector<std::string>());
    }
}

}  // namespace
