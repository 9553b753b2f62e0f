// A site written by lorvane-publish, read by the real launcher: the launcher runs in an out-of-date
// application directory, reaches the compiled-in (unresolvable) update host through the loopback
// server acting as its proxy, and must end with every file of the release in place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lorvane_config.h"
#include "support/loopback_server.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "util/md5_digest.h"

namespace fs = std::filesystem;

namespace {

std::string DigestOf(const fs::path& path) {
    CMd5Digest md5;
    char text[52] = "";
    md5.DigestFile(path.string().c_str(), text);
    return text;
}

// Waits for the detached main program to leave its note; it starts shortly before the launcher ends.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 200 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(path);
}

class PublishedSiteTest : public TempDirTest {
  protected:
    // Runs the launcher installed in app/ with `argument`, through `server` as its proxy, without a display.
    std::string RunLauncher(const LoopbackServer& server, const std::string& argument) {
        std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY "
            "-u all_proxy -u ALL_PROXY -u no_proxy -u NO_PROXY http_proxy=" +
            ShellQuoted(server.ProxyUrl()) + " " + ShellQuoted(dir.Path("app/lorvane")) + " " +
            ShellQuoted(argument);
        const ShellOutcome outcome = RunShell(command);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return outcome.output;
    }

    size_t PayloadRequests(const LoopbackServer& server) const {
        size_t count = 0;
        for (const LoopbackServer::Request& request : server.Requests()) {
            count += request.path.rfind("/files/", 0) == 0 ? 1 : 0;
        }
        return count;
    }
};

TEST_F(PublishedSiteTest, TheLauncherBringsAnOutOfDateCopyUpToDate) {
    const std::string program = LORVANE_MAIN_PROGRAM;
    const std::string script = "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/started-with.txt\"\n";
    const std::vector<std::pair<std::string, std::string>> release = {
        {program, script},
        {"readme.txt", "version 2\n"},
        {"bin/lib.dll", std::string(40000, 'L') + "end"},                // zipped, nested
        {"levels/forest/level1.dat", "trees=120\n"},                     // nested two levels, missing locally
        {"\xe6\x95\xb0\xe6\x8d\xae/\xe5\x9b\xbe.txt", "UTF-8 names\n"},  // non-ASCII directory and file
        {"empty.dat", ""},
        {"docs/notes.txt", std::string(5000, 'n')},                   // zipped
        {"docs/data_tmp.dat", "named like the launcher's download"},  // zipped
    };
    for (const auto& [path, content] : release) {
        dir.WriteFile("release/" + path, content);
    }
    fs::permissions(dir.path() / "release" / program, fs::perms::owner_exec, fs::perm_options::add);

    const ShellOutcome built =
        RunProgram(LORVANE_PUBLISH_EXE, {"build", dir.Path("release"), dir.Path("site"), "--base-url",
                                         "http://" LORVANE_UPDATE_HOST, "--zip", "*.dll", "--zip", "docs/*"});
    ASSERT_EQ(built.exitCode, 0) << built.output;

    // The installed copy: the main program as it is, one file old, one file holding other bytes of the
    // same size, everything else missing.
    dir.WriteFile("app/" + program, script);
    fs::permissions(dir.path() / "app" / program, fs::perms::owner_exec, fs::perm_options::add);
    dir.WriteFile("app/readme.txt", "version 1\n");
    dir.WriteFile("app/docs/notes.txt", std::string(5000, 'o'));
    fs::copy_file(LORVANE_EXE, dir.path() / "app" / "lorvane");

    LoopbackServer server;
    server.ServeDirectory(dir.Path("site"));
    RunLauncher(server, "hello there");

    ASSERT_TRUE(WaitForFile(dir.path() / "app" / "started-with.txt"));
    EXPECT_EQ(dir.ReadFile("app/started-with.txt"), "hello there\n");
    for (const auto& [path, content] : release) {
        EXPECT_EQ(DigestOf(dir.path() / "app" / path), DigestOf(dir.path() / "release" / path)) << path;
        EXPECT_EQ(dir.ReadFile("app/" + path), content) << path;
    }
    EXPECT_EQ(dir.ReadFile("app/data/main.htm"), dir.ReadFile("site/tv/main.asp"));
    // Every file but the main program was fetched, each once.
    EXPECT_EQ(PayloadRequests(server), release.size() - 1);

    // The published digests are the launcher's: a second run finds nothing to fetch.
    fs::remove(dir.path() / "app" / "started-with.txt");
    size_t before = PayloadRequests(server);
    RunLauncher(server, "again");
    ASSERT_TRUE(WaitForFile(dir.path() / "app" / "started-with.txt"));
    EXPECT_EQ(PayloadRequests(server), before);
}

TEST_F(PublishedSiteTest, ADirectoryHoldingOnlyTheLauncherGetsAMainProgramThatStarts) {
    const std::string program = LORVANE_MAIN_PROGRAM;
    dir.WriteFile("release/" + program, "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/started-with.txt\"\n");
    fs::permissions(dir.path() / "release" / program, fs::perms::owner_exec, fs::perm_options::add);
    dir.WriteFile("release/notes.txt", "notes\n");
    const ShellOutcome built =
        RunProgram(LORVANE_PUBLISH_EXE, {"build", dir.Path("release"), dir.Path("site"), "--base-url",
                                         "http://" LORVANE_UPDATE_HOST, "--zip-all"});
    ASSERT_EQ(built.exitCode, 0) << built.output;

    fs::create_directories(dir.path() / "app");
    fs::copy_file(LORVANE_EXE, dir.path() / "app" / "lorvane");
    LoopbackServer server;
    server.ServeDirectory(dir.Path("site"));
    RunLauncher(server, "first start");

    ASSERT_TRUE(WaitForFile(dir.path() / "app" / "started-with.txt"));
    EXPECT_EQ(dir.ReadFile("app/started-with.txt"), "first start\n");
    EXPECT_EQ(dir.ReadFile("app/notes.txt"), "notes\n");
}

}  // namespace
