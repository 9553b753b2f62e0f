// What a hostile local file or a hostile manifest can still try once the spelling of a path is safe:
// links in the launcher's directory that lead out of it, entries aimed at the launcher's own working
// files, what a bad or killed run left in their places, and server text on its way to the terminal.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/console/run_summary.h"
#include "hostile_run_fixture.h"
#include "launcher_process.h"
#include "lorvane_config.h"
#include "platform/busy_retry.h"
#include "platform/install_steps.h"
#include "support/headless_environment.h"
#include "update/state/launcher_files.h"
#include "zip/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

class HostileFilesTest : public HostileRunFixture {
  protected:
    HostileFilesTest() {
        launcher.root().WriteFile("victim.txt", "victim\n");
        launcher.root().WriteFile("elsewhere/existing.so", "outside\n");
        launcher.root().WriteFile(std::string("elsewhere/staged.so") + kStagingSuffix, "outside\n");
    }

    // A symbolic link at `relative` in the launcher's directory that holds `target` as written.
    void Link(const std::string& relative, const std::string& target) const {
        fs::create_directories(fs::path(launcher.Path(relative)).parent_path());
        fs::create_symlink(target, launcher.Path(relative));
    }

    // A plain entry that must be installed, as proof that the walk went on and later updates work.
    std::string Plain(const std::string& relative) {
        const std::string tag = "/plain/" + std::to_string(m_plain++);
        Serve(tag, "plain " + relative + "\n");
        return EntryFor("plain " + relative + "\n", relative, tag);
    }

    // The names directly in data/, directories included.
    std::vector<std::string> DataNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(launcher.Path("data"))) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool IsRegularFile(const std::string& relative) const {
        return fs::is_regular_file(fs::symlink_status(launcher.Path(relative)));
    }

  private:
    int m_plain = 0;
};

const std::vector<std::string> kKeptInData = {"main.htm", "update.lock"};

TEST_F(HostileFilesTest, LinksInsideTheDirectoryCarryNoWriteOutOfIt) {
    const std::string elsewhere = launcher.root().Path("elsewhere");
    Link("plugins", elsewhere);
    Link("a/b", elsewhere);
    Link("chain", "plugins");  // a link inside, to a link that leads out
    Link("up", "..");
    Link("top", launcher.root().path().string());
    const std::vector<std::string> paths = {
        "plugins/sub/x.so",     // a directory would be made out there
        "plugins/existing.so",  // a file would be replaced out there
        "plugins/staged.so",    // its staging name out there would be removed
        "a/b/c/z.so",
        "chain/w.so",
        "chain/existing.so",
        "up/victim.txt",
        "top/victim.txt",
        "top/elsewhere/x.so",
        "up/launcher/data/update.lock",
    };
    std::vector<std::string> lines;
    for (const std::string& path : paths) {
        lines.push_back(Hostile(path));
    }
    lines.push_back(Plain("plain.txt"));

    const auto before = Outside();
    RunWith(ManifestOf(lines));

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(HostileRequests(), 0);
    EXPECT_EQ(launcher.Read("plain.txt"), "plain plain.txt\n");
}

TEST_F(HostileFilesTest, LinksThatStayInsideAreFollowed) {
    fs::create_directories(launcher.Path("real"));
    Link("alias", "real");
    Link("deep/alias", "../real");
    Serve("/f", "f\n");
    Serve("/g", "g\n");
    Serve("/h", "h\n");
    const auto before = Outside();
    RunWith(ManifestOf({EntryFor("f\n", "alias/f.txt", "/f"), EntryFor("g\n", "alias/new/g.txt", "/g"),
                        EntryFor("h\n", "deep/alias/h.txt", "/h")}));

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(launcher.Read("real/f.txt"), "f\n");
    EXPECT_EQ(launcher.Read("real/new/g.txt"), "g\n");
    EXPECT_EQ(launcher.Read("real/h.txt"), "h\n");
}

TEST_F(HostileFilesTest, ATargetThatIsALinkOrHasHardLinksIsReplacedAndTheOutsideNameKeepsItsContents) {
    Link("link.txt", launcher.root().Path("victim.txt"));
    launcher.root().WriteFile("hard-victim.txt", "victim\n");
    fs::create_hard_link(launcher.root().Path("hard-victim.txt"), launcher.Path("hard.txt"));
    const auto before = Outside();
    RunWith(ManifestOf({Plain("link.txt"), Plain("hard.txt")}));

    EXPECT_EQ(Outside(), before);
    EXPECT_TRUE(IsRegularFile("link.txt"));
    EXPECT_EQ(launcher.Read("link.txt"), "plain link.txt\n");
    EXPECT_EQ(launcher.Read("hard.txt"), "plain hard.txt\n");
}

TEST_F(HostileFilesTest, TheSavedManifestIsNotWrittenThroughALink) {
    Link("data/main.htm", launcher.root().Path("victim.txt"));
    const std::string manifest = ManifestOf({Plain("plain.txt")});
    const auto before = Outside();
    RunWith(manifest);

    EXPECT_EQ(Outside(), before);
    EXPECT_TRUE(IsRegularFile("data/main.htm"));
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
    EXPECT_EQ(launcher.Read("plain.txt"), "plain plain.txt\n");
}

TEST_F(HostileFilesTest, ADataDirectoryThatIsALinkStopsTheUpdate) {
    Link("data", launcher.root().Path("elsewhere"));
    const auto before = Outside();
    RunWith(ManifestOf({Plain("plain.txt")}));

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(Requested("/tv/main.asp"), 0);
    EXPECT_FALSE(launcher.Exists("plain.txt"));
}

TEST_F(HostileFilesTest, EntriesAimedAtTheLaunchersOwnFilesAreSkipped) {
    Link("d", "data");
    const std::vector<std::string> paths = {
        "data/data_tmp.dat/x",  // a directory where every download goes
        "data/data_tmp.dat",
        "data/update.lock",  // the lock under a waiting launcher
        "data/main.htm",
        "data/main.htm/x",
        "data/unpack_tmp/data_tmp.dat",
        "data/unpack_tmp",
        "data/install.journal",
        "data/partial/x",
        "data/last-run.log",
        "data/verified.files",
        "data/Verified.Files. ",
        "data",
        // the same names as Windows reads them, and through a link inside
        "DATA/Update.Lock",
        "data\\update.lock",
        "./data//update.lock",
        "data/update.lock.",
        "data /update.lock",
        "data/update.lock:stream",
        "d/update.lock",
        "d/data_tmp.dat/x",
        // staging names, which a run removes and an install renames away
        std::string("plain.txt") + kStagingSuffix,
        std::string("lib") + kStagingSuffix + "/x",
        std::string("data/main.htm") + kStagingSuffix,
        // a file in use moved aside by an install, which the next refresh of its target settles
        std::string("plain.txt") + kMovedAsideSuffix,
        std::string("Lib") + kMovedAsideSuffix + ". /x",
        // fresh temporary names, taken while a usual one is held
        std::string("data/data_tmp.dat-1") + kFreshTemporarySuffix,
        std::string("plain.txt") + kFreshTemporarySuffix,
    };
    std::vector<std::string> lines;
    for (const std::string& path : paths) {
        lines.push_back(Hostile(path));
    }
    lines.push_back(Plain("plain.txt"));
    RunWith(ManifestOf(lines));

    EXPECT_EQ(HostileRequests(), 0);
    EXPECT_EQ(launcher.Read("plain.txt"), "plain plain.txt\n");
    EXPECT_EQ(DataNames(), kKeptInData);
    EXPECT_TRUE(IsRegularFile("data/update.lock"));

    // Later runs still download and install.
    RunWith(ManifestOf({Plain("later.txt")}));
    EXPECT_EQ(launcher.Read("later.txt"), "plain later.txt\n");
}

TEST_F(HostileFilesTest, RemovalLinesAimedAtTheLaunchersOwnFilesRemoveNothing) {
    RunWith(ManifestOf({Plain("plain.txt")}));
    ASSERT_TRUE(launcher.Exists("data/update.lock"));
    // The lock is empty, so its digest is known; a staging file's content can be guessed.
    launcher.Write(std::string("x.bin") + kStagingSuffix, "half");
    RunWith(ManifestOf({
        Plain("plain.txt"),
        "//lorvane-remove " + Md5Text("") + " data/update.lock",
        "//lorvane-remove " + Md5Text("") + " DATA/Update.Lock",
        "//lorvane-remove " + Md5Text("half") + " x.bin" + kStagingSuffix,
    }));

    EXPECT_TRUE(IsRegularFile("data/update.lock"));
    EXPECT_EQ(launcher.Read(std::string("x.bin") + kStagingSuffix), "half");
}

TEST_F(HostileFilesTest, WhatABadRunLeftInTheLaunchersPlacesIsCleared) {
    launcher.Write("data/data_tmp.dat/x/y", "a directory where downloads go");
    launcher.Write("data/unpack_tmp", "a file where archives go");
    launcher.Write("data/update.lock/x", "a directory where the lock goes");
    launcher.Write("data/main.htm/x", "a directory where the manifest goes");
    launcher.Write("data/install.journal/x", "a directory where the journal goes");
    launcher.Write(std::string("data/main.htm") + kStagingSuffix + "/x", "a directory where it is staged");
    launcher.Write(FreshTemporaryName("data/data_tmp.dat", 1), "a download under a fresh name");
    launcher.Write(FreshTemporaryName("data/data_tmp.dat", kFreshTemporaryNames) + "/x", "a directory there");
    Link("data/unpack_tmp2", launcher.root().Path("elsewhere"));
    fs::rename(launcher.Path("data/unpack_tmp2"), launcher.Path("data/unpack_tmp"));  // a link, not a file

    const std::string zipped = "zipped\n";
    const std::string archive = ZipArchive({{"z.bin", zipped}});
    const std::string manifest =
        ManifestOf({Plain("plain.txt"), Md5Text(zipped) + " z.bin " + Serve("/z.zip", archive)});
    const auto before = Outside();
    RunWith(manifest);

    EXPECT_EQ(Outside(), before);
    EXPECT_EQ(launcher.Read("plain.txt"), "plain plain.txt\n");
    EXPECT_EQ(launcher.Read("z.bin"), zipped);
    EXPECT_EQ(DataNames(), kKeptInData);
    EXPECT_TRUE(IsRegularFile("data/update.lock"));
    EXPECT_EQ(launcher.Read("data/main.htm"), manifest);
}

TEST_F(HostileFilesTest, AfterACompletedRunDataHoldsOnlyTheSavedManifestAndTheLock) {
    const std::string zipped = "zipped\n";
    const std::string archive = ZipArchive({{"z.bin", zipped}});
    RunWith(ManifestOf({Plain("plain.txt"), Md5Text(zipped) + " z.bin " + Serve("/z.zip", archive),
                        Md5Text("other") + " y.bin " + Serve("/y.zip", archive)}));

    EXPECT_EQ(launcher.Read("z.bin"), zipped);
    EXPECT_EQ(DataNames(), kKeptInData);
}

TEST_F(HostileFilesTest, TheStagingFileOfAnInterruptedInstallGoesWhateverTheManifestLists) {
    const std::string staged = std::string("lib/app.bin") + kStagingSuffix;
    launcher.Write("lib/app.bin", "old\n");
    launcher.Write(staged, "half an install");
    launcher.Write("data/install.journal", "lorvane-install-journal 1\nlib/app.bin\n");
    RunWith(ManifestOf({Plain("plain.txt")}));

    EXPECT_FALSE(launcher.Exists(staged));
    EXPECT_EQ(launcher.Read("lib/app.bin"), "old\n");
    EXPECT_EQ(DataNames(), kKeptInData);
}

TEST_F(HostileFilesTest, WhatAnInstallMovedAsideIsSettledWhateverTheManifestLists) {
    // A file in use moved aside by an install whose run could not remove it (Windows: the launcher
    // itself, a running program); the journal still names it. The manifest lists neither file.
    const std::string aside = std::string("lib/app.bin") + kMovedAsideSuffix;
    const std::string other = std::string("tool.exe") + kMovedAsideSuffix;
    launcher.Write("lib/app.bin", "new\n");
    launcher.Write(aside, "old in use\n");
    launcher.Write(other, "old, its new file never came\n");
    launcher.Write("data/install.journal", "lorvane-install-journal 1\nlib/app.bin\ntool.exe\n");
    RunWith(ManifestOf({Plain("plain.txt")}));

    EXPECT_FALSE(launcher.Exists(aside));
    EXPECT_EQ(launcher.Read("lib/app.bin"), "new\n");
    // Without the new file the old one goes back in its place.
    EXPECT_FALSE(launcher.Exists(other));
    EXPECT_EQ(launcher.Read("tool.exe"), "old, its new file never came\n");
    EXPECT_EQ(DataNames(), kKeptInData);
}

TEST_F(HostileFilesTest, AJournalThatIsNotUnderstoodIsRemovedAndActedOnNot) {
    Link("out", launcher.root().Path("elsewhere"));
    launcher.root().WriteFile(std::string("victim.txt") + kStagingSuffix, "outside\n");
    const std::string staged = std::string("kept.bin") + kStagingSuffix;
    struct Case {
        const char* name;
        std::string journal;
    };
    const Case cases[] = {
        {"another version", "lorvane-install-journal 2\nkept.bin\n"},
        {"no header", "kept.bin\n"},
        {"cut in its path", "lorvane-install-journal 1\nkept.bin"},
        {"no path", "lorvane-install-journal 1\n"},
        {"an empty path", "lorvane-install-journal 1\n\nkept.bin\n"},
        {"too long", "lorvane-install-journal 1\nkept.bin\n" + std::string(5000, 'x') + "\n"},
        {"a path out of the directory", "lorvane-install-journal 1\n../victim.txt\n"},
        {"a path through a link out of it", "lorvane-install-journal 1\nout/staged.so\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.Write(staged, "not ours to remove");
        launcher.Write("data/install.journal", c.journal);
        const auto before = Outside();
        RunWith(ManifestOf({}));

        EXPECT_EQ(Outside(), before);
        EXPECT_EQ(launcher.Read(staged), "not ours to remove");
        EXPECT_EQ(DataNames(), kKeptInData);
    }
}

TEST_F(HostileFilesTest, ControlCharactersInPathsNeverReachTheStatusText) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const Case cases[] = {
        {"c1\xC2\x9B"
         "31m.txt",
         "c1" + r + "31m.txt"},
        {"raw\x9B"
         "31m.txt",
         "raw" + r + "31m.txt"},
        {"\xE2\x80\xAEtxt.exe", r + "txt.exe"},
        {"数据/文件.txt", "数据/文件.txt"},
    };
    // Names with C0 control characters or DEL are skipped before anything is shown (no system holds
    // them on Windows; util/windows_names.h).
    const std::string skipped[] = {"\x1b[2J\x1b[H.txt", "\x1b]0;title\x07.txt", "del\x7F.txt"};
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const std::string& path : skipped) {
        lines.push_back(Plain(path));
    }
    for (const Case& c : cases) {
        lines.push_back(Plain(c.path));
        expected.push_back("downloading " + c.shown);
    }
    RunWith(ManifestOf(lines));
    for (const std::string& path : skipped) {
        EXPECT_FALSE(launcher.Exists(path));
    }

    std::vector<std::string> shown;
    for (const std::string& report : window.FileReports()) {
        if (report.rfind("downloading ", 0) == 0) {
            shown.push_back(report);
        }
    }
    EXPECT_EQ(shown, expected);
    for (const Case& c : cases) {
        EXPECT_EQ(launcher.Read(c.path), "plain " + c.path + "\n");  // the files themselves are written
    }
}

// The real executable on a console: what it prints holds no escape sequence from the server.
TEST(HostileFilesOnTheConsole, AnEscapeSequenceInAPathNeverReachesTheOutput) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME;
    }
    LauncherDir launcher;
    LauncherProcess process(launcher);
    LoopbackServer server;
    // The 8-bit forms of OSC, ST and CSI reach the status line as stand-ins; the 7-bit ones (ESC, BEL)
    // make a name the launcher skips.
    const std::string path =
        "\xC2\x9D"
        "0;owned\xC2\x9C\xC2\x9B"
        "2J.txt";
    const std::string skipped = "\x1b]0;owned\x07\x1b[2J.txt";
    server.SetRoute("/f", LoopbackServer::Route::Body("f\n"));
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(
                                        ManifestOf({Md5Text("f\n") + " " + skipped + " " + server.Url("/f"),
                                                    Md5Text("f\n") + " " + path + " " + server.Url("/f")})));
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();
    const LauncherOutcome outcome = process.Run(options);

    // The skipped name is named in the summary on standard error, as harmless as the status line.
    EXPECT_EQ(outcome.exitStatus, kExitFailedInPart);
    EXPECT_EQ(launcher.Read(path), "f\n");
    EXPECT_FALSE(launcher.Exists(skipped));
    EXPECT_NE(outcome.out.find("0;owned"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find("0;owned"), std::string::npos) << outcome.err;
    for (const std::string& shown : {outcome.out, outcome.err}) {
        EXPECT_EQ(shown.find_first_of("\x1b\x07"), std::string::npos) << shown;
        for (const char* c1 : {"\xC2\x9B", "\xC2\x9C", "\xC2\x9D"}) {
            EXPECT_EQ(shown.find(c1), std::string::npos) << shown;
        }
    }
}

// The real executable killed while it installs, then run again with a manifest that no longer lists
// the file: the staging file goes all the same.
TEST(InterruptedInstall, AKilledInstallIsCleanedUpByARunWhoseManifestNoLongerListsIt) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME;
    }
    LauncherDir launcher;
    LauncherProcess process(launcher);
    LoopbackServer server;
    const std::string fresh = MixedContent(8u << 20);
    const std::string staging = std::string("lib/app.bin") + kStagingSuffix;
    server.SetRoute("/files/app.zip", LoopbackServer::Route::Body(ZipArchive({{"app.bin", fresh}})));
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(ManifestOf(
                                        {Md5Text(fresh) + " lib/app.bin " + server.Url("/files/app.zip")})));
    LauncherRunOptions options;
    options.proxy = server.ProxyUrl();

    // A kill may come just after the install ended; try until one leaves the staging file.
    bool leftStaging = false;
    for (int attempt = 0; attempt < 20 && !leftStaging; ++attempt) {
        launcher.Write("lib/app.bin", "old\n");
        const pid_t pid = process.Start(options, "killed");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!launcher.Exists(staging) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        kill(pid, SIGKILL);
        process.Wait(pid, "killed");
        leftStaging = launcher.Exists(staging);
    }
    ASSERT_TRUE(leftStaging) << "no kill came during an install";
    EXPECT_TRUE(launcher.Exists("data/install.journal"));

    server.SetRoute("/other", LoopbackServer::Route::Body("other\n"));
    server.SetRoute(
        "/tv/main.asp",
        LoopbackServer::Route::Body(ManifestOf({Md5Text("other\n") + " other.txt " + server.Url("/other")})));
    EXPECT_EQ(process.Run(options).exitStatus, 0);
    EXPECT_EQ(launcher.Read("other.txt"), "other\n");
    EXPECT_FALSE(launcher.Exists(staging));
    EXPECT_EQ(launcher.FilesUnder("data"), std::vector<std::string>({"data/main.htm", "data/update.lock"}));
}

// The real executable where /proc cannot be read, started from its own directory: it must not take
// the current directory for its own, although its program is there.
TEST(NoProcTest, WithoutProcTheLauncherTouchesNothingInTheCurrentDirectory) {
    LauncherDir launcher;
    LauncherProcess process(launcher);
    const std::string outPath = launcher.root().Path("noproc.out");
    const std::string errPath = launcher.root().Path("noproc.err");
    std::vector<std::string> argvText = {launcher.Path("lorvane")};
    std::vector<std::string> envText = HeadlessEnvironment("");
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (std::string& text : argvText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    for (std::string& text : envText) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    const std::string base = launcher.base();

    constexpr int kNoNamespace = 99;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(126);
        }
        // An empty file system over /proc, seen by this process alone.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            _exit(kNoNamespace);
        }
        if (chdir(base.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no private mount namespace here (needs root and unshare)";
    }
    std::ifstream errFile(errPath);
    std::stringstream err;
    err << errFile.rdbuf();

#ifndef __SANITIZE_ADDRESS__
    // A sanitizer build's leak check reads /proc at exit (its options too) and fails the process
    // without it; what the launcher itself did is checked below in every build.
    EXPECT_EQ(WEXITSTATUS(status), kExitProgramNotStarted) << err.str();
#endif
    EXPECT_NE(err.str().find("执行文件未找到"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("更新失败:更新未能开始"), std::string::npos) << err.str();
    EXPECT_FALSE(launcher.Exists("data"));
    EXPECT_TRUE(process.Starts().empty());
}

}  // namespace
