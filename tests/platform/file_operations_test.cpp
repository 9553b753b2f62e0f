/*
 * Checks the existence test, removal, temporary-name claim and atomic install against real files
 * in a temporary directory. The install tests set up a source, a target and a staging name, run
 * the install, then look at what is left: the target's contents and bits, the staging name, and
 * other names of the same inode. Some tests loop over a table of cases in one directory, so each
 * round either rebuilds what the last one changed or relies on a failed install having changed
 * nothing.
 */
#include "platform/file_operations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "platform/busy_retry.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Gives only the nine rwx bits, so setuid, setgid and sticky are invisible here. The zeroed struct
// makes a failed stat come out as 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777;
}

class FileOperationsTest : public TempDirTest {};

TEST_F(FileOperationsTest, FileExistsForAnythingAtTheExactPath) {
    dir.WriteFile("file", "x");
    fs::create_directory(dir.path() / "directory");
    EXPECT_TRUE(FileExists(dir.Path("file")));
    EXPECT_TRUE(FileExists(dir.Path("directory")));
    EXPECT_FALSE(FileExists(dir.Path("missing")));
    // Would match "file" if the path were taken as a pattern; it has to be taken literally.
    EXPECT_FALSE(FileExists(dir.Path("fil*")));
}

TEST_F(FileOperationsTest, RemoveFileDeletesFilesOnly) {
    dir.WriteFile("file", "x");
    fs::create_directory(dir.path() / "directory");
    EXPECT_TRUE(RemoveFile(dir.Path("file")));
    EXPECT_FALSE(dir.Exists("file"));
    EXPECT_FALSE(RemoveFile(dir.Path("file")));
    // The directory is empty, so a general remove, which also takes empty directories, would have
    // succeeded here.
    EXPECT_FALSE(RemoveFile(dir.Path("directory")));
    EXPECT_TRUE(dir.Exists("directory"));
}

TEST_F(FileOperationsTest, InstallPutsANewFileInPlaceWithoutWritingTheOldOne) {
    dir.WriteFile("source", "new contents");
    dir.WriteFile("target", "old contents");
    // A second name for the old file: had the install written into the target, this would see it.
    fs::create_hard_link(dir.path() / "target", dir.path() / "witness");
    // A leftover must neither block the install nor end up in the target.
    dir.WriteFile("target.staging", "left by a killed run");

    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), dir.Path("target.staging"), dir.Path("target")));
    EXPECT_EQ(dir.ReadFile("target"), "new contents");
    EXPECT_EQ(dir.ReadFile("witness"), "old contents");
    // The source is copied, not moved, so it can be installed again.
    EXPECT_EQ(dir.ReadFile("source"), "new contents");
    EXPECT_FALSE(dir.Exists("target.staging"));
}

// Whatever stands at a staging or temporary name, a second hard link of a file elsewhere or a link to
// one, goes as it stands: the new file is made afresh, and the file elsewhere keeps its contents.
TEST_F(FileOperationsTest, AStagingOrTemporaryNameIsMadeAfreshNeverWrittenThrough) {
    dir.WriteFile("source", "new contents");
    const std::string name = dir.Path("target.staging");
    struct Step {
        const char* name;
        std::function<bool()> run;
        bool installs;  // else the name is claimed and holds an empty file afterwards
    };
    // The lambdas hold `name` by reference and run twice each, once per kind of link, so
    // everything they need must be put back before every run.
    const Step steps[] = {
        {"install keeping the target's bits",
         [&] { return InstallFileAtomically(dir.Path("source"), name, dir.Path("target")); }, true},
        {"install with given bits",
         [&] { return InstallFileAtomically(dir.Path("source"), name, dir.Path("target"), 0644); }, true},
        {"a temporary name claimed", [&] { return ClaimTemporaryName(name) == name; }, false},
    };
    for (const Step& step : steps) {
        for (const bool hard : {true, false}) {
            SCOPED_TRACE(std::string(step.name) + (hard ? ", a hard link" : ", a symbolic link"));
            dir.WriteFile("target", "old contents");
            dir.WriteFile("elsewhere", "outside");
            // Takes away the link or the empty file a claim left, not the file a link points to.
            // Without it, creating the next link would throw because the name exists.
            fs::remove(name);
            if (hard) {
                fs::create_hard_link(dir.path() / "elsewhere", name);
            } else {
                fs::create_symlink(dir.path() / "elsewhere", name);
            }

            EXPECT_TRUE(step.run());
            EXPECT_EQ(dir.ReadFile("elsewhere"), "outside");
            if (step.installs) {
                EXPECT_EQ(dir.ReadFile("target"), "new contents");
                EXPECT_FALSE(dir.Exists("target.staging"));
            } else {
                // symlink_status does not follow links, so a symbolic link still standing here
                // would show as a link and fail.
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
                // A name still sharing the inode of "elsewhere" would count 2.
                EXPECT_EQ(fs::hard_link_count(name), 1u);
                EXPECT_EQ(dir.ReadFile("target.staging"), "");
            }
        }
    }
}

// Without a permissions argument, the bits of an existing target win: the source has 0640, yet
// "program" stays 0751. Where there is no target yet, as with "fresh", the source's 0640 is used.
TEST_F(FileOperationsTest, InstallKeepsTheTargetsPermissionsOrTakesTheSources) {
    dir.WriteFile("source", "new");
    chmod(dir.Path("source").c_str(), 0640);
    dir.WriteFile("program", "old");
    chmod(dir.Path("program").c_str(), 0751);

    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), dir.Path("program.staging"), dir.Path("program")));
    EXPECT_EQ(ModeOf(dir.Path("program")), 0751u);
    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), dir.Path("fresh.staging"), dir.Path("fresh")));
    EXPECT_EQ(ModeOf(dir.Path("fresh")), 0640u);
    EXPECT_EQ(dir.ReadFile("fresh"), "new");
}

TEST_F(FileOperationsTest, InstallAppliesGivenPermissionBitsUnderTheUmask) {
    struct Case {
        std::string name;
        mode_t existing;  // 0: no target yet
        int permissions;
        mode_t umask;
        mode_t expected;
    };
    // Given bits are masked by the umask: 0755 under 077 gives 0700. They override those of an
    // existing target, and special bits are cut even under umask 0, so 07777 gives 0777. Kept bits
    // are not masked: 0751 survives 077.
    const Case cases[] = {
        {"new file", 0, 0755, 022, 0755},
        {"new file, strict umask", 0, 0755, 077, 0700},
        {"replaced file", 0600, 0755, 022, 0755},
        {"replaced file loses execute", 0755, 0644, 022, 0644},
        {"special bits dropped", 0, 07777, 0, 0777},
        {"nothing given, replaced", 0751, kKeepPermissions, 077, 0751},
    };
    dir.WriteFile("source", "new");
    chmod(dir.Path("source").c_str(), 0640);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.Path(c.name);
        fs::remove(target);
        if (c.existing != 0) {
            dir.WriteFile(c.name, "old");
            // Set by chmod because, unlike the mode a file is created with, it is not reduced by
            // the umask.
            chmod(target.c_str(), c.existing);
        }
        // A staging file left by a killed run with other bits must not pass them on.
        dir.WriteFile(c.name + ".staging", "left over");
        chmod((target + ".staging").c_str(), 0666);
        // The umask belongs to the whole process, so it is changed for the install alone and put
        // back before anything else creates a file. The result is held in a variable until then.
        const mode_t previous = umask(c.umask);
        const bool installed =
            InstallFileAtomically(dir.Path("source"), target + ".staging", target, c.permissions);
        umask(previous);

        EXPECT_TRUE(installed);
        EXPECT_EQ(dir.ReadFile(c.name), "new");
        // Read directly instead of through ModeOf, whose 0777 mask would hide a special bit that
        // got through.
        struct stat status {};
        stat(target.c_str(), &status);
        EXPECT_EQ(status.st_mode & 07777, c.expected);
        EXPECT_FALSE(dir.Exists(c.name + ".staging"));
    }
}

TEST_F(FileOperationsTest, AFailedInstallLeavesTheTargetAndNoStagingFile) {
    struct Case {
        std::string name;
        std::string source;
        std::string staging;
        std::string target;
    };
    dir.WriteFile("source", "new");
    dir.WriteFile("target", "old");
    // Makes "obstructed" a directory with something in it, so it can serve neither as a source to
    // read nor as a staging name to clear with a plain remove.
    dir.WriteFile("obstructed/inside", "x");
    fs::create_directories(dir.path() / "directory-target" / "inside");
    // Each row spoils one thing: the source, the staging name or the target. In the last row
    // source and staging name are both usable, so it is the one where a finished staging copy
    // could be left behind.
    const Case cases[] = {
        {"source missing", "missing", "target.staging", "target"},
        {"source is a directory", "obstructed", "target.staging", "target"},
        {"staging name taken by a directory", "source", "obstructed", "target"},
        {"staging directory missing", "source", "nowhere/target.staging", "target"},
        {"target is a directory", "source", "directory-target.staging", "directory-target"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(InstallFileAtomically(dir.Path(c.source), dir.Path(c.staging), dir.Path(c.target)));
        // The files are made once, before the loop, so these checks also confirm that the next row
        // starts from the same state.
        EXPECT_EQ(dir.ReadFile("target"), "old");
        EXPECT_TRUE(fs::is_directory(dir.path() / "directory-target" / "inside"));
        EXPECT_FALSE(dir.Exists("target.staging"));
        EXPECT_FALSE(dir.Exists("directory-target.staging"));
    }
}

}  // namespace
