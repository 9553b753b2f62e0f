// Successive releases written by the publisher into one site, taken by launchers that update at
// every release or skip some: both end with the same files, dropped files go unless the user changed
// them, a rename that changes only letter case keeps the file, and executables arrive executable.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "site/site_builder.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "update/update_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

struct ReleaseFile {
    std::string content;
    bool executable = false;
};
using Release = std::map<std::string, ReleaseFile>;

const std::string kHelperScript = "#!/bin/sh\nexit 7\n";

const Release kRelease1 = {
    {"app.bin", {"app 1"}},
    {"plugins/old.dll", {"old plug-in"}},
    {"plugins/edited.dll", {"edited plug-in"}},
    {"readme.txt", {"read me"}},
    {"lib/deep/a.dll", {"a 1"}},
    {"back.txt", {"back 1"}},
};
// Two plug-ins and back.txt dropped, readme.txt renamed to README.txt, a helper added.
const Release kRelease2 = {
    {"app.bin", {"app 2"}},
    {"README.txt", {"read me"}},
    {"lib/deep/a.dll", {"a 2"}},
    {"tools/helper.sh", {kHelperScript, true}},
};
// lib/ dropped, back.txt back.
const Release kRelease3 = {
    {"app.bin", {"app 3"}},
    {"README.txt", {"read me"}},
    {"back.txt", {"back 3"}},
    {"tools/helper.sh", {kHelperScript, true}},
};

class ReleaseSequenceTest : public TempDirTest {
  protected:
    ReleaseSequenceTest() { server.ServeDirectory(dir.Path("site")); }

    void Publish(const Release& release) {
        fs::remove_all(dir.path() / "release");
        for (const auto& [path, file] : release) {
            dir.WriteFile("release/" + path, file.content);
            if (file.executable) {
                fs::permissions(dir.path() / "release" / path, fs::perms::owner_exec | fs::perms::group_exec,
                                fs::perm_options::add);
            }
        }
        BuildOptions options;
        options.releaseDir = dir.Path("release");
        options.outDir = dir.Path("site");
        options.baseUrl = server.Url("");
        options.zipPatterns = {"*.dll"};
        BuildSummary summary;
        std::vector<std::string> errors;
        ASSERT_TRUE(BuildSite(options, nullptr, summary, errors)) << errors.front();
    }

    void Update(const LauncherDir& launcher) {
        RunUpdateIn(launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), window, settings);
    }

    // What the user does after the first install: changes a file that a later release drops, and
    // makes one of their own.
    static void UseTheApplication(const LauncherDir& launcher) {
        launcher.Write("plugins/edited.dll", "changed by the user");
        launcher.Write("plugins/mine.dll", "made by the user");
    }

    // The application's files with their contents; the launcher's own under data/ left out.
    static std::map<std::string, std::string> Installed(const LauncherDir& launcher) {
        std::map<std::string, std::string> files;
        for (const std::string& file : launcher.FilesUnder("")) {
            if (file.rfind("data/", 0) != 0) {
                files[file] = launcher.Read(file);
            }
        }
        return files;
    }

    LoopbackServer server;
    RecordingWindow window;
    const UpdateRunSettings settings = QuickRunSettings();
};

TEST_F(ReleaseSequenceTest, SkippingAReleaseEndsWithTheSameFiles) {
    LauncherDir everyRelease;
    LauncherDir skipping;
    Publish(kRelease1);
    Update(everyRelease);
    Update(skipping);
    UseTheApplication(everyRelease);
    UseTheApplication(skipping);
    Publish(kRelease2);
    Update(everyRelease);
    Publish(kRelease3);
    Update(everyRelease);
    Update(skipping);

    EXPECT_EQ(Installed(skipping), Installed(everyRelease));
    for (const auto& [path, file] : kRelease3) {
        EXPECT_EQ(everyRelease.Read(path), file.content) << path;
    }
    EXPECT_EQ(everyRelease.Read("plugins/edited.dll"), "changed by the user");
    EXPECT_EQ(everyRelease.Read("plugins/mine.dll"), "made by the user");
    EXPECT_FALSE(everyRelease.Exists("plugins/old.dll"));
    EXPECT_FALSE(everyRelease.Exists("lib"));
    // README.txt, and where letter case counts the old readme.txt besides it is gone.
    EXPECT_EQ(Installed(everyRelease).size(), kRelease3.size() + 2);
}

TEST_F(ReleaseSequenceTest, ARenameThatChangesOnlyLetterCaseKeepsTheFile) {
    struct Case {
        std::string name;
        std::string newContent;
    };
    const Case cases[] = {{"same content", "read me"}, {"new content", "read me, version 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherDir launcher;
        fs::remove_all(dir.path() / "site");
        Publish({{"readme.txt", {"read me"}}});
        Update(launcher);
        Publish({{"README.txt", {c.newContent}}});
        Update(launcher);
        Update(launcher);  // and again: nothing changes any more

        EXPECT_EQ(launcher.Read("README.txt"), c.newContent);
        EXPECT_EQ(Installed(launcher).size(), 1u);
    }
}

#ifndef _WIN32
TEST_F(ReleaseSequenceTest, AHelperAddedInALaterReleaseCanBeRun) {
    LauncherDir launcher;
    Publish(kRelease1);
    Update(launcher);
    Publish(kRelease2);
    const mode_t previous = umask(027);
    Update(launcher);
    umask(previous);

    struct stat status {};
    ASSERT_EQ(stat(launcher.Path("tools/helper.sh").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0750u);  // published 0754, narrowed by the umask
    const int exit = std::system(("'" + launcher.Path("tools/helper.sh") + "'").c_str());
    ASSERT_TRUE(WIFEXITED(exit));
    EXPECT_EQ(WEXITSTATUS(exit), 7);
    // A file published without an execute bit keeps the launcher's usual mode.
    ASSERT_EQ(stat(launcher.Path("app.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0111, 0u);
}
#endif

}  // namespace
