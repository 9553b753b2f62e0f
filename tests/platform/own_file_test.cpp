// Opening the launcher's own files (platform/own_file.h) and any other file (platform/stdio_file.h)
// against whatever may stand at the path: only a regular file is ever read or written, a link is never
// followed to the launcher's own files, and nothing makes the opening wait.
#include "platform/own_file.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/stdio_file.h"
#include "support/stream_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

enum class Standing {
    kNothing,
    kOwnFile,
    kLinkToAFile,
    kLinkToADirectory,
    kHardLink,
    kFifo,
    kDevice,
    kLinkToADevice,
    kDirectory,
};

struct Case {
    const char* name;
    Standing standing;
    bool own;       // a file of the launcher's own: read, appended to and measured
    bool anyReads;  // OpenStdioFile reads it (a link followed to a regular file)
};

const Case kCases[] = {
    {"nothing", Standing::kNothing, false, false},
    {"a file of its own", Standing::kOwnFile, true, true},
    {"a link to a file elsewhere", Standing::kLinkToAFile, false, true},
    {"a link to a directory elsewhere", Standing::kLinkToADirectory, false, false},
    {"a second hard link of a file elsewhere", Standing::kHardLink, false, true},
    {"a FIFO", Standing::kFifo, false, false},
    {"a device", Standing::kDevice, false, false},
    {"a link to a device", Standing::kLinkToADevice, false, false},
    {"a directory", Standing::kDirectory, false, false},
};

class OwnFileTest : public TempDirTest {
  protected:
    OwnFileTest() {
        dir.WriteFile("elsewhere/victim", "victim");
        dir.WriteFile("elsewhere/folder/a", "a");
    }

    // Puts the case's kind at `relative`; false when this system cannot make it (a device node).
    bool Put(const std::string& relative, Standing standing) const {
        const std::string path = dir.Path(relative);
        fs::remove_all(path);
        switch (standing) {
            case Standing::kNothing:
                return true;
            case Standing::kOwnFile:
                dir.WriteFile(relative, "kept");
                return true;
            case Standing::kLinkToAFile:
                return symlink(dir.Path("elsewhere/victim").c_str(), path.c_str()) == 0;
            case Standing::kLinkToADirectory:
                return symlink(dir.Path("elsewhere/folder").c_str(), path.c_str()) == 0;
            case Standing::kHardLink:
                return link(dir.Path("elsewhere/victim").c_str(), path.c_str()) == 0;
            case Standing::kFifo:
                return mkfifo(path.c_str(), 0666) == 0;
            case Standing::kDevice:
                return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // the zero device
            case Standing::kLinkToADevice:
                return symlink("/dev/zero", path.c_str()) == 0;
            case Standing::kDirectory:
                dir.WriteFile(relative + "/inside", "inside");
                return true;
        }
        return false;
    }

    std::map<std::string, std::string> Elsewhere() const {
        return {{"victim", dir.ReadFile("elsewhere/victim")}, {"a", dir.ReadFile("elsewhere/folder/a")}};
    }

    // Runs `check` on data/name with each case's kind standing there; nothing elsewhere may change.
    void ForEachCase(const std::function<void(const Case&, const std::string& path)>& check) const {
        fs::create_directories(dir.path() / "data");
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            if (!Put("data/name", c.standing)) {
                std::cout << "skipped: cannot make " << c.name << " here\n";
                continue;
            }
            const auto before = Elsewhere();
            check(c, dir.Path("data/name"));
            EXPECT_EQ(Elsewhere(), before);
        }
    }
};

TEST_F(OwnFileTest, OnlyAFileOfItsOwnIsReadAppendedToOrMeasured) {
    ForEachCase([&](const Case& c, const std::string& path) {
        Stream read = Owned(OpenOwnFile(path, OwnFileAccess::kRead));
        EXPECT_EQ(read != nullptr, c.own);
        if (read) {
            EXPECT_EQ(ReadAll(read.get()), "kept");
        }
        read.reset();
        std::uint64_t size = 0;
        EXPECT_EQ(OwnFileSize(path, size), c.own);
        EXPECT_EQ(size, c.own ? 4u : 0u);
        Stream appended = Owned(OpenOwnFile(path, OwnFileAccess::kAppend));
        EXPECT_EQ(appended != nullptr, c.own);
        if (appended) {
            EXPECT_TRUE(WriteText(appended.get(), " and more"));
            appended.reset();
            EXPECT_EQ(dir.ReadFile("data/name"), "kept and more");
        }
    });
}

TEST_F(OwnFileTest, ACreatedFileReplacesWhateverStoodThereAndNothingElsewhereChanges) {
    ForEachCase([&](const Case&, const std::string& path) {
        Stream created = Owned(OpenOwnFile(path, OwnFileAccess::kCreate));
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(WriteText(created.get(), "new"));
        created.reset();

        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(fs::hard_link_count(path), 1u);
        EXPECT_EQ(dir.ReadFile("data/name"), "new");
    });
}

TEST_F(OwnFileTest, AnyOtherFileOpensOnlyWhenItIsARegularFileALinkFollowed) {
    ForEachCase([&](const Case& c, const std::string& path) {
        Stream read = Owned(OpenStdioFile(path, "rb"));
        EXPECT_EQ(read != nullptr, c.anyReads);
        read.reset();
        // Writing creates a missing file; anything but a regular file it leaves alone.
        Stream written = Owned(OpenStdioFile(path, "ab"));
        EXPECT_EQ(written != nullptr, c.anyReads || c.standing == Standing::kNothing);
    });
}

}  // namespace
