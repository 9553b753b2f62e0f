/*
 * Checks path handling on two levels. The rules that only compute on strings take a path style as
 * an argument, so Windows and POSIX behaviour are both tested on either platform. The functions
 * that touch the file system use the native style and work inside a temporary directory. The
 * module directory is tested through a separate probe program, since it depends on where the
 * running executable lies.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/path_rules.h"

namespace {

namespace fs = std::filesystem;

using PathsTest = TempDirTest;

const PathStyle kWindowsGbk{'\\', true, IsGbkLeadByte};
bool NoLeadBytes(unsigned char) {
    return false;
}
const PathStyle kPosix{'/', false, NoLeadBytes};

TEST(PathRules, DirectoryOfKeepsEverythingUpToTheLastSeparator) {
    const struct {
        std::string path;
        const PathStyle& style;
        std::string expected;
    } cases[] = {
        {"C:\\x\\y\\z.exe", kWindowsGbk, "C:\\x\\y\\"},
        // The directory name [95 5C] ends with the value of a backslash and stays whole.
        {"C:\\x\\\x95\x5C\\z.exe", kWindowsGbk, "C:\\x\\\x95\x5C\\"},
        {"C:\\x\\\x95\x5C", kWindowsGbk, "C:\\x\\"},
        {"z.exe", kWindowsGbk, ""},
        {"", kWindowsGbk, ""},
        {"/opt/kw/launcher", kPosix, "/opt/kw/"},
        {"/opt/a\\b/launcher", kPosix, "/opt/a\\b/"},  // a backslash is an ordinary byte in a POSIX name
        {"/launcher", kPosix, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryOf(c.path, c.style), c.expected) << c.path;
    }
}

// Each level ends with a separator, and a last part without one counts as the file name and is
// left out. Doubled separators are folded in a single pass, so three backslashes after "a" become
// two and yield the extra level "C:\\a\\\\". A path that does not start at a root gives 1 and no
// levels, while "C:" alone gives 0 and no levels.
TEST(PathRules, DirectoryLevelsRunFromTheRootInwards) {
    const struct {
        std::string path;
        const PathStyle& style;
        int result;
        std::vector<std::string> levels;
    } cases[] = {
        {"C:\\a\\b\\c.txt", kWindowsGbk, 0, {"C:\\", "C:\\a\\", "C:\\a\\b\\"}},
        {"C:\\a\\b\\", kWindowsGbk, 0, {"C:\\", "C:\\a\\", "C:\\a\\b\\"}},
        {"C:/a//b/c.txt", kWindowsGbk, 0, {"C:\\", "C:\\a\\", "C:\\a\\b\\"}},
        {"C:\\a\\\\\\b\\c", kWindowsGbk, 0, {"C:\\", "C:\\a\\", "C:\\a\\\\", "C:\\a\\\\b\\"}},
        {"data\\x.txt", kWindowsGbk, 1, {}},
        {"\\\\server\\share\\x.txt", kWindowsGbk, 1, {}},
        {":\\x\\y", kWindowsGbk, 1, {}},
        {"C:", kWindowsGbk, 0, {}},
        // [81 5C] then a backslash: neither taken for a pair nor split.
        {"C:\\\x81\x5C\\f.txt", kWindowsGbk, 0, {"C:\\", "C:\\\x81\x5C\\"}},
        {"C:\\\x81\x5C\x81\x5C\\\\f", kWindowsGbk, 0, {"C:\\", "C:\\\x81\x5C\x81\x5C\\"}},
        {"/a/b/c.txt", kPosix, 0, {"/", "/a/", "/a/b/"}},
        {"/a/b/", kPosix, 0, {"/", "/a/", "/a/b/"}},
        {"\\a\\\\b//c/d", kPosix, 0, {"/", "/a/", "/a/b/", "/a/b/c/"}},
        {"///a", kPosix, 0, {"/", "//"}},
        {"/", kPosix, 0, {"/"}},
        {"a/b/c.txt", kPosix, 1, {}},
        {"", kPosix, 1, {}},
    };
    for (const auto& c : cases) {
        // The stale entry shows that the output is replaced, even when the result is 1.
        std::vector<std::string> levels{"left over"};
        EXPECT_EQ(DirectoryLevels(c.path, c.style, levels), c.result) << c.path;
        EXPECT_EQ(levels, c.levels) << c.path;
    }
}

TEST_F(PathsTest, EnsureDirectoriesCreatesEveryLevelButTheFileName) {
    const std::string root = dir.Path("");  // ends with the native separator
    // The cases share one directory and their order matters: the fourth finds f/g/h already made
    // by the third. Both kinds of slash are accepted on either platform.
    const struct {
        std::string path;
        std::vector<std::string> directories;
        std::vector<std::string> absent;
    } cases[] = {
        {root + "a" + kPathSeparator + "b" + kPathSeparator + "c.txt", {"a", "a/b"}, {"a/b/c.txt"}},
        {root + "d" + kPathSeparator + "e" + kPathSeparator, {"d", "d/e"}, {}},
        {root + "f//g\\\\h/i.txt", {"f", "f/g", "f/g/h"}, {"f/g/h/i.txt"}},
        {root + "f/g/h/i.txt", {"f/g/h"}, {"f/g/h/i.txt"}},  // all levels exist already
        {root + "j\\\\\\k/l", {"j", "j/k"}, {"j/k/l"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EnsureDirectories(c.path), 0) << c.path;
        for (const auto& directory : c.directories) {
            EXPECT_TRUE(fs::is_directory(dir.path() / directory)) << directory << " for " << c.path;
        }
        for (const auto& file : c.absent) {
            EXPECT_FALSE(dir.Exists(file)) << file << " for " << c.path;
        }
    }
}

// The current directory is moved into the empty temporary directory, where a directory created by
// mistake would show up. The checks before the way back are EXPECT and not ASSERT, so that a
// failure cannot skip restoring it for later tests.
TEST_F(PathsTest, EnsureDirectoriesCreatesNothingForARelativePath) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(EnsureDirectories("rel/x/y.txt"), 1);
    EXPECT_EQ(EnsureDirectories("rel2\\y\\"), 1);
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(PathsTest, ModuleDirIsTheExecutablesDirectoryAndBecomesCurrent) {
    // The space in the name makes the quotes around the command necessary and tests a module path
    // that contains one.
    const fs::path home = dir.path() / "launcher home";
    fs::create_directory(home);
    const fs::path probe = home / fs::path(MODULE_DIR_PROBE).filename();
    fs::copy_file(MODULE_DIR_PROBE, probe);
    fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);

    const fs::path output = dir.path() / "output.txt";
    std::string command = "\"" + probe.string() + "\" > \"" + output.string() + "\"";
#ifdef _WIN32
    // cmd.exe drops the first and the last quote of a command that begins with one.
    command = "\"" + command + "\"";
#endif
    // The probe runs as a child process, so its change of directory does not affect this one.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(output);
    std::string moduleDir, currentDir;
    std::getline(in, moduleDir);
    std::getline(in, currentDir);
    // The temporary directory may be reached through a symbolic link, so the expected text is the
    // resolved path. The current directory is compared by identity instead, as its spelling may
    // differ.
    const std::string expected = fs::canonical(home).string() + kPathSeparator;
    EXPECT_EQ(moduleDir, expected);
    EXPECT_TRUE(fs::equivalent(currentDir, home)) << currentDir;
}

}  // namespace
