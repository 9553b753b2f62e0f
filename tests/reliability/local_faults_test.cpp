// Faults of the machine the launcher runs on: files and directories that cannot be written, a disk
// that fills up, and the launcher killed in the middle of its work. The target is always either the
// old file or the complete new one, and the launch still happens.
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_process.h"
#include "run_fixture.h"
#include "zip/zip_fixture.h"

namespace {

using Route = LoopbackServer::Route;

const char kOld[] = "old application file\n";

// Makes a file or directory unwritable for the launcher, and undoes it on destruction. As root the
// permission bits stop nothing, so root sets the immutable attribute, which the file system must
// support; anyone else takes the write permission away.
class Unwritable {
  public:
    explicit Unwritable(const std::string& path) : m_path(path) {
        if (geteuid() != 0) {
            struct stat status;
            m_done = stat(path.c_str(), &status) == 0 && chmod(path.c_str(), status.st_mode & ~0222) == 0;
            m_mode = status.st_mode;
            return;
        }
        m_done = SetImmutable(true);
    }
    ~Unwritable() {
        if (!m_done) {
            return;
        }
        if (geteuid() != 0) {
            chmod(m_path.c_str(), m_mode);
        } else {
            SetImmutable(false);
        }
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    bool done() const { return m_done; }

  private:
    bool SetImmutable(bool on) const {
        int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        close(fd);
        return ok;
    }

    std::string m_path;
    bool m_done = false;
    mode_t m_mode = 0;
};

class LocalFaultsTest : public RunFixture {
  protected:
    // Offers `fresh` for `relative` (plain or as a zip payload) and runs the update.
    void Offer(const std::string& relative, const std::string& fresh, bool zip = false) {
        const std::string path = std::string("/offer/") + (zip ? "a.zip" : "a");
        Serve(path, zip ? ZipArchive({{"payload.bin", fresh}}) : fresh);
        RunWith(ManifestOf({EntryFor(fresh, relative, path)}));
    }
};

TEST_F(LocalFaultsTest, AnUnwritableTargetStaysAsItWas) {
    launcher.Write("app.bin", kOld);
    Unwritable guard(launcher.Path("app.bin"));
    if (!guard.done()) {
        GTEST_SKIP() << "this file system cannot make a file unwritable for root (no immutable attribute)";
    }
    Offer("app.bin", "new\n");
    EXPECT_EQ(launcher.Read("app.bin"), kOld);
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

TEST_F(LocalFaultsTest, ATargetDirectoryThatCannotBeWrittenKeepsItsFile) {
    launcher.Write("lib/app.bin", kOld);
    Unwritable guard(launcher.Path("lib"));
    if (!guard.done()) {
        GTEST_SKIP()
            << "this file system cannot make a directory unwritable for root (no immutable attribute)";
    }
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip" : "plain");
        Offer("lib/app.bin", "new\n", zip);
        EXPECT_EQ(launcher.Read("lib/app.bin"), kOld);
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
    // A file that is not there yet cannot be created there either.
    Offer("lib/more/new.bin", "new\n");
    EXPECT_FALSE(launcher.Exists("lib/more"));
}

TEST_F(LocalFaultsTest, AnUnwritableDataDirectoryEndsTheRunBeforeAnyDownload) {
    launcher.Write("app.bin", kOld);
    launcher.Write("data/main.htm", "the last good manifest");
    Unwritable guard(launcher.Path("data"));
    if (!guard.done()) {
        GTEST_SKIP()
            << "this file system cannot make a directory unwritable for root (no immutable attribute)";
    }
    Offer("app.bin", "new\n");
    EXPECT_EQ(launcher.Read("app.bin"), kOld);
    EXPECT_EQ(launcher.Read("data/main.htm"), "the last good manifest");
    EXPECT_EQ(Requested("/offer/a"), 0);
}

// The saved manifest is what the run walks, so a run that cannot save the answer it fetched stops
// there: it must never walk the copy an earlier run left. The lock file exists already, so that the
// run gets past its lock and reaches the save.
TEST_F(LocalFaultsTest, AManifestThatCannotBeSavedEndsTheRunWithoutWalkingAnOldCopy) {
    const std::string oldCopy = ManifestOf({EntryFor("from the old copy\n", "old.txt", "/offer/old")});
    Serve("/offer/old", "from the old copy\n");
    struct Case {
        const char* name;
        bool directoryInItsPlace;
    };
    for (const Case& c :
         {Case{"a directory in its place", true}, Case{"an old copy that cannot be replaced", false}}) {
        SCOPED_TRACE(c.name);
        LauncherDir fresh;
        fresh.Write("app.bin", kOld);
        fresh.Write("data/update.lock", "");
        if (c.directoryInItsPlace) {
            fresh.Write("data/main.htm/inside", "x");
        } else {
            fresh.Write("data/main.htm", oldCopy);
        }
        // Neither the saved copy nor the directory can be written: replacing the copy in place and
        // renaming a new file over it both fail.
        Unwritable copy(fresh.Path("data/main.htm"));
        Unwritable data(fresh.Path("data"));
        if (!copy.done() || !data.done()) {
            GTEST_SKIP()
                << "this file system cannot make a file unwritable for root (no immutable attribute)";
        }
        Serve("/offer/a", "new\n");
        server.SetRoute("/tv/main.asp", Route::Body(ManifestOf({EntryFor("new\n", "app.bin", "/offer/a")})));
        const size_t before = server.Requests().size();
        window.events.clear();
        RunUpdateIn(fresh.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);

        // The manifest was fetched, so the run reached the save. No entry was walked after it: the
        // refresh of a file reports its name before anything else (no download could be written here).
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().path, "/tv/main.asp?flag=u&Ver=201");
        EXPECT_EQ(window.events, std::vector<std::string>());
        EXPECT_EQ(fresh.Read("app.bin"), kOld);
        EXPECT_FALSE(fresh.Exists("old.txt"));
    }
}

// A disk that fills up. The launcher's directory lies on a small memory file system mounted in a
// mount namespace of this test's own (so nothing outside the test sees it, and it goes with the test
// process); where that is not allowed, a file-size limit makes writes past it fail in the same way.
enum class Room { kSmallDisk, kFileSizeLimit };

class DiskFull : public LocalFaultsTest {
  protected:
    explicit DiskFull(Room room) : m_tmpfs(room == Room::kSmallDisk) {}

    void SetUp() override {
        if (m_tmpfs && !MountSmallDisk()) {
            GTEST_SKIP() << "no private mount namespace here (needs root and unshare): "
                         << "the file-size limit variant covers the full disk where it can";
        }
    }
    void TearDown() override {
        if (m_mounted) {
            umount2(launcher.base().c_str(), MNT_DETACH);
        }
    }

    // Runs the update with writes limited to `room` bytes: the disk's free space, or the file size.
    void RunFull(const std::string& manifest, long room) {
        server.SetRoute("/tv/main.asp", Route::Body(manifest));
        if (m_tmpfs) {
            FillDiskUpTo(room);
            RunServed();
            return;
        }
        // The limit covers this process only for the length of the run, and only the run writes then.
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(room), saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        RunServed();
        setrlimit(RLIMIT_FSIZE, &saved);
    }

    const bool m_tmpfs;

  private:
    bool MountSmallDisk() {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return false;
        }
        m_mounted = mount("lorvane-test", launcher.base().c_str(), "tmpfs", 0, "size=4m,mode=0755") == 0;
        return m_mounted;
    }

    // Leaves `room` bytes free on the small disk, taking the rest with a file the run does not know.
    void FillDiskUpTo(long room) {
        const std::string filler = launcher.Path("filler");
        int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
        }
        close(fd);
        // Give back what the run may use.
        ASSERT_EQ(truncate(filler.c_str(), FileSize(filler) - room), 0);
    }

    static long FileSize(const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_size) : 0;
    }

    bool m_mounted = false;
};

// The cases that both a small disk and a file-size limit can show.
class DiskFullTest : public DiskFull, public ::testing::WithParamInterface<Room> {
  protected:
    DiskFullTest() : DiskFull(GetParam()) {}
};

// The cases that only a small disk can show.
class SmallDiskTest : public DiskFull {
  protected:
    SmallDiskTest() : DiskFull(Room::kSmallDisk) {}
};

TEST_P(DiskFullTest, WhileDownloading) {
    launcher.Write("app.bin", kOld);
    const std::string fresh = MixedContent(600000);
    Serve("/full/app", fresh);
    Serve("/full/app.zip", ZipArchive({{"payload.bin", fresh}}));
    for (const char* path : {"/full/app", "/full/app.zip"}) {
        SCOPED_TRACE(path);
        RunFull(ManifestOf({EntryFor(fresh, "app.bin", path)}), 200000);
        EXPECT_EQ(Requested(path), 1);
        EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
        EXPECT_EQ(Leftovers(), std::vector<std::string>());
    }
}

TEST_P(DiskFullTest, WhileUnpacking) {
    // The archive fits; the file it holds does not.
    launcher.Write("app.bin", kOld);
    const std::string fresh(3000000, 'z');
    Serve("/full/z.zip", ZipArchive({{"payload.bin", fresh}}));
    RunFull(ManifestOf({EntryFor(fresh, "app.bin", "/full/z.zip")}), 1000000);
    EXPECT_EQ(Requested("/full/z.zip"), 1);
    EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

// A file-size limit cannot let the download through and stop its copy of the same size: a small disk
// alone shows this one.
TEST_F(SmallDiskTest, WhileInstalling) {
    // The download fits beside the old file; the staged copy of it does not.
    launcher.Write("app.bin", kOld);
    const std::string fresh = MixedContent(600000);
    Serve("/full/app", fresh);
    RunFull(ManifestOf({EntryFor(fresh, "app.bin", "/full/app")}), 900000);
    EXPECT_EQ(Requested("/full/app"), 1);
    EXPECT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    EXPECT_FALSE(launcher.Exists("data/data_tmp.dat"));
}

// A server that announces a length it never sends fills the small disk with a part it cuts late. The
// next run still saves its manifest and installs the release that fits: the part gives its space back.
TEST_F(SmallDiskTest, APartThatFilledTheDiskGivesWayToTheNextRelease) {
    launcher.Write("app.bin", kOld);
    const std::string huge = MixedContent(3000000);
    Route liar = Route::Body(huge);
    liar.headers.emplace_back("ETag", "\"huge\"");
    liar.length = Route::Length::kText;
    liar.length_text = "999999999999";
    Serve("/full/huge", liar);
    RunFull(ManifestOf({EntryFor(huge, "app.bin", "/full/huge")}), 1500000);
    ASSERT_EQ(Md5Text(launcher.Read("app.bin")), Md5Text(kOld));
    ASSERT_FALSE(launcher.FilesUnder("data/partial").empty()) << "the disk was to be left full of a part";

    const std::string fresh = MixedContent(200000);
    Serve("/full/next", fresh);
    server.SetRoute("/tv/main.asp", Route::Body(ManifestOf({EntryFor(fresh, "app.bin", "/full/next")})));
    RunServed();
    EXPECT_TRUE(launcher.Read("app.bin") == fresh);
    EXPECT_EQ(launcher.Read("data/main.htm"), ManifestOf({EntryFor(fresh, "app.bin", "/full/next")}));
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFullTest, ::testing::Values(Room::kSmallDisk, Room::kFileSizeLimit),
                         [](const auto& info) {
                             return std::string(info.param == Room::kSmallDisk ? "tmpfs" : "file_size_limit");
                         });

}  // namespace
