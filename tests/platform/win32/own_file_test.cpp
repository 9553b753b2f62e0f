// Windows: the launcher's own files (platform/own_file.h) and any other file it opens, against what
// Wine can put at a path: a file of the launcher's own, a second hard link of a file elsewhere, a
// directory, the null device and a named pipe. A reparse point, which Wine 8 cannot make, is tried
// with stand-in values of the rule that every opened handle is held to.
#include "platform/own_file.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/file_reading.h"
#include "platform/stdio_file.h"
#include "platform/win32/own_file_rule.h"
#include "support/stream_text.h"
#include "support/temp_dir.h"

namespace {

DWORD LinkCount(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &information);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    return known ? information.nNumberOfLinks : 0;
}

enum class Standing { kNothing, kOwnFile, kHardLink, kDirectory };

struct Case {
    const char* name;
    Standing standing;
    bool own;
};

const Case kCases[] = {
    {"nothing", Standing::kNothing, false},
    {"a file of its own", Standing::kOwnFile, true},
    {"a second hard link of a file elsewhere", Standing::kHardLink, false},
    {"a directory", Standing::kDirectory, false},
};

class OwnFileTest : public TempDirTest {
  protected:
    OwnFileTest() {
        dir.WriteFile("elsewhere\\victim", "victim");
        CreateDirectoryA(dir.Path("data").c_str(), nullptr);
    }

    // Puts the case's kind at data\name; false when the system cannot make it.
    bool Put(Standing standing) const {
        std::error_code error;
        std::filesystem::remove_all(dir.path() / "data" / "name", error);
        switch (standing) {
            case Standing::kNothing:
                return true;
            case Standing::kOwnFile:
                dir.WriteFile("data\\name", "kept");
                return true;
            case Standing::kHardLink:
                return CreateHardLinkA(dir.Path("data\\name").c_str(), dir.Path("elsewhere\\victim").c_str(),
                                       nullptr) != FALSE &&
                       LinkCount(dir.Path("data\\name")) == 2;
            case Standing::kDirectory:
                dir.WriteFile("data\\name\\inside", "inside");
                return true;
        }
        return false;
    }

    // Runs `check` on data\name with each case's kind standing there; the file elsewhere keeps its
    // contents.
    void ForEachCase(const std::function<void(const Case&, const std::string& path)>& check) const {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            if (!Put(c.standing)) {
                std::printf("skipped: cannot make %s here\n", c.name);
                continue;
            }
            check(c, dir.Path("data\\name"));
            EXPECT_EQ(dir.ReadFile("elsewhere\\victim"), "victim");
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
        Stream appended = Owned(OpenOwnFile(path, OwnFileAccess::kAppend));
        EXPECT_EQ(appended != nullptr, c.own);
        if (appended) {
            EXPECT_TRUE(WriteText(appended.get(), " and more"));
            appended.reset();
            EXPECT_EQ(dir.ReadFile("data\\name"), "kept and more");
        }
    });
}

TEST_F(OwnFileTest, ACreatedFileReplacesWhateverStoodThereAndNothingElsewhereChanges) {
    ForEachCase([&](const Case&, const std::string& path) {
        Stream created = Owned(OpenOwnFile(path, OwnFileAccess::kCreate));
        ASSERT_NE(created, nullptr);
        EXPECT_TRUE(WriteText(created.get(), "new"));
        created.reset();

        EXPECT_EQ(dir.ReadFile("data\\name"), "new");
        EXPECT_EQ(LinkCount(path), 1u);
    });
}

// The null device and a named pipe whose server never writes: each opens at once, and reading the
// pipe would wait for ever. No opener of the launcher's hands either on to be read.
TEST_F(OwnFileTest, APipeOrADeviceAtAPathIsNeverRead) {
    const std::string pipe = "\\\\.\\pipe\\lorvane-own-file-" + std::to_string(GetCurrentProcessId());
    HANDLE server = CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    for (const std::string& path : {std::string("NUL"), pipe}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Owned(OpenStdioFile(path, "rb")), nullptr);
        EXPECT_EQ(Owned(OpenOwnFile(path, OwnFileAccess::kRead)), nullptr);
        EXPECT_FALSE(ReadOnlyFile(path.c_str()).IsOpen());
        File file;
        EXPECT_FALSE(file.Open(path, File::Mode::kReadDenyWrite, nullptr));
    }
    CloseHandle(server);
}

// What Wine cannot put at a path, held to the rule with the values the system would give for it.
TEST(OwnFileRule, OnlyADiskFileWithOneNameAndNoReparsePointIsTheLaunchersOwn) {
    struct RuleCase {
        const char* name;
        DWORD fileType;
        DWORD attributes;
        DWORD links;
        bool own;
    };
    const RuleCase cases[] = {
        {"a plain file", FILE_TYPE_DISK, FILE_ATTRIBUTE_NORMAL, 1, true},
        {"a read-only, hidden file", FILE_TYPE_DISK, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 1,
         true},
        {"a symbolic link", FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
        {"a junction", FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 1, false},
        {"a directory", FILE_TYPE_DISK, FILE_ATTRIBUTE_DIRECTORY, 1, false},
        {"a second hard link", FILE_TYPE_DISK, FILE_ATTRIBUTE_ARCHIVE, 2, false},
        {"a device", FILE_TYPE_CHAR, FILE_ATTRIBUTE_DEVICE, 1, false},
        {"a pipe", FILE_TYPE_PIPE, FILE_ATTRIBUTE_NORMAL, 1, false},
    };
    for (const RuleCase& c : cases) {
        BY_HANDLE_FILE_INFORMATION information{};
        information.dwFileAttributes = c.attributes;
        information.nNumberOfLinks = c.links;
        EXPECT_EQ(IsOwnFileHandle(c.fileType, information), c.own) << c.name;
    }
}

}  // namespace
