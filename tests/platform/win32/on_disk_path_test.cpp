// Windows: where a path below the launcher's directory leads on the disk, and the removal of a tree
// that never enters a junction or a link.
#include "platform/on_disk_path.h"

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_tree.h"
#include "support/temp_dir.h"
#include "support/wine_host.h"
#include "util/paths.h"

namespace fs = std::filesystem;

namespace {

class OnDiskPathTest : public TempDirTest {
  protected:
    OnDiskPathTest() {
        fs::create_directories(dir.path() / "base");
        base = dir.Path("base") + "\\";
        dir.WriteFile("outside/victim.txt", "victim");
    }

    // A directory link at `relative` below the base to `target`; false where the system cannot make
    // one (Wine 8 answers success and makes nothing).
    bool DirectoryLink(const std::string& relative, const std::string& target) const {
        if (!CreateSymbolicLinkA((base + relative).c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
            return false;
        }
        const DWORD attributes = GetFileAttributesA((base + relative).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    std::string base;
};

TEST_F(OnDiskPathTest, PathsInsideResolveToTheNamesOnTheDisk) {
    dir.WriteFile("base/Sub/file.txt", "x");
    const struct {
        std::string relative;
        std::string onDisk;
    } cases[] = {
        {"new.txt", "new.txt"},
        {"a\\b\\new.txt", "a\\b\\new.txt"},
        {"sub\\new.txt", "Sub\\new.txt"},           // the letter case on the disk
        {"SUB\\.\\new\\x.txt", "Sub\\new\\x.txt"},  // "." left out
        {"sub\\FILE.TXT", "Sub\\file.txt"},
        {"sub/file.txt", "Sub\\file.txt"},
    };
    for (const auto& c : cases) {
        std::string onDisk;
        EXPECT_TRUE(OnDiskDirectory(base).ResolveBelow(c.relative, onDisk)) << c.relative;
        EXPECT_EQ(onDisk, c.onDisk) << c.relative;
    }
}

// The launcher's paths are UTF-8, whatever the system's code page: names that no ANSI code page spells
// whole (Hangul beside Han) resolve and are removed as they stand on the disk.
TEST_F(OnDiskPathTest, NamesBeyondTheCodePageResolveAndAreRemoved) {
    const fs::path game = dir.path() / fs::u8path(u8"게임 目录");
    fs::create_directories(game / fs::u8path(u8"데이터") / fs::u8path(u8"안"));
    const std::string gameDir = dir.path().u8string() + u8"\\게임 目录\\";
    std::ofstream(game / fs::u8path(u8"데이터") / fs::u8path(u8"파일.txt")) << "x";

    std::string onDisk;
    ASSERT_TRUE(OnDiskDirectory(gameDir).ResolveBelow(u8"데이터/안/새.txt", onDisk));
    EXPECT_EQ(onDisk, u8"데이터\\안\\새.txt");
    ASSERT_TRUE(OnDiskDirectory(gameDir).ResolveBelow(u8"데이터\\파일.TXT", onDisk));
    EXPECT_EQ(onDisk, u8"데이터\\파일.txt");

    EXPECT_EQ(KindOf(gameDir + u8"데이터"), PathKind::kDirectory);
    EXPECT_EQ(KindOf(gameDir + u8"데이터\\파일.txt"), PathKind::kFile);
    EXPECT_TRUE(RemoveTree(gameDir + u8"데이터"));
    EXPECT_FALSE(fs::exists(game / fs::u8path(u8"데이터")));
    EXPECT_TRUE(fs::exists(game));
}

// A launcher's directory beyond the classic path limit resolves, and the paths below it too.
TEST_F(OnDiskPathTest, ADirectoryBeyondThePathLimitResolves) {
    std::string longBase = base;
    for (int level = 0; level < 5; ++level) {
        longBase += std::string(60, 'd') + "\\";
    }
    ASSERT_EQ(EnsureDirectories(longBase + "Sub\\file.txt"), 0);

    std::string onDisk;
    ASSERT_TRUE(OnDiskDirectory(longBase).ResolveBelow("SUB\\new.txt", onDisk));
    EXPECT_EQ(onDisk, "Sub\\new.txt");
    EXPECT_EQ(KindOf(longBase + "Sub"), PathKind::kDirectory);
    EXPECT_TRUE(RemoveTree(longBase + "Sub"));
    EXPECT_EQ(KindOf(longBase + "Sub"), PathKind::kNothing);
}

TEST_F(OnDiskPathTest, AFileOnTheWayOrAParentComponentIsRefused) {
    dir.WriteFile("base/file.txt", "x");
    std::string onDisk;
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("file.txt\\x.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("..\\outside\\victim.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("a\\...\\victim.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("", onDisk));
}

TEST_F(OnDiskPathTest, ALinkLeadingOutIsRefusedAndOneStayingInsideIsFollowed) {
    fs::create_directories(dir.path() / "base" / "real");
    if (!DirectoryLink("out", dir.Path("outside")) || !DirectoryLink("alias", base + "real")) {
        GTEST_SKIP() << "directory links cannot be made here";
    }
    std::string onDisk;
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("out\\victim.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("out\\new\\x.txt", onDisk));
    ASSERT_TRUE(OnDiskDirectory(base).ResolveBelow("alias\\x.txt", onDisk));
    EXPECT_EQ(onDisk, "real\\x.txt");
    // The last name is not followed: an install replaces the link itself.
    ASSERT_TRUE(OnDiskDirectory(base).ResolveBelow("out", onDisk));
    EXPECT_EQ(onDisk, "out");
}

// The write opens "sub.\x" as "sub\x" (the system drops a name's trailing dots and blanks); the check
// follows the same "sub", never a literal "sub." that does not exist and would pass as a new directory.
TEST_F(OnDiskPathTest, NamesAreFollowedAsTheWriteOpensThem) {
    fs::create_directories(dir.path() / "base" / "Real");
    std::string onDisk;
    ASSERT_TRUE(OnDiskDirectory(base).ResolveBelow("real.\\x.txt", onDisk));
    EXPECT_EQ(onDisk, "Real\\x.txt");
    ASSERT_TRUE(OnDiskDirectory(base).ResolveBelow("real.\\new\\x.txt", onDisk));
    EXPECT_EQ(onDisk, "Real\\new\\x.txt");

    // A junction stands in as the host's link under Wine, which makes none (docs/platforms.md).
    if (!MakeHostDirectoryLink(base + "sub", dir.Path("outside"))) {
        GTEST_SKIP() << "directory links cannot be made here";
    }
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("sub\\victim.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("sub.\\victim.txt", onDisk));
    EXPECT_FALSE(OnDiskDirectory(base).ResolveBelow("sub.\\new\\x.txt", onDisk));
}

TEST_F(OnDiskPathTest, RemoveTreeTakesReadOnlyFilesAndNeverEntersALink) {
    dir.WriteFile("base/tree/a.txt", "a");
    dir.WriteFile("base/tree/inner/b.txt", "b");
    ASSERT_TRUE(SetFileAttributesA((base + "tree\\inner\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const bool linked = DirectoryLink("tree\\out", dir.Path("outside"));
    EXPECT_EQ(KindOf(base + "tree"), PathKind::kDirectory);
    EXPECT_EQ(KindOf(base + "tree\\a.txt"), PathKind::kFile);
    EXPECT_EQ(KindOf(base + "missing"), PathKind::kNothing);
    if (linked) {
        EXPECT_EQ(KindOf(base + "tree\\out"), PathKind::kLink);
        EXPECT_EQ(KindOf(base + "tree\\out\\"), PathKind::kLink);
    }

    EXPECT_TRUE(RemoveTree(base + "tree\\"));
    EXPECT_FALSE(dir.Exists("base/tree"));
    EXPECT_EQ(dir.ReadFile("outside/victim.txt"), "victim");
    EXPECT_TRUE(RemoveTree(base + "missing"));
}

}  // namespace
