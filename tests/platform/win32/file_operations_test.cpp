// The Windows file layer of the update run: existence, removal, the atomic install, the update lock
// and the share mode of the whole-file read.
#include "platform/file_operations.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/busy_retry.h"
#include "platform/exclusive_file_lock.h"
#include "platform/file_reading.h"
#include "platform/program_in_use.h"
#include "platform/win32/step_result.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class FileOperationsTest : public TempDirTest {
  protected:
    // The install and the claim through the system's own steps, the pauses between tries recorded
    // rather than slept: a file held for the whole test answers busy to every try, so a real pause
    // would only add the retry policy's second and a half.
    bool InstallHeld(const std::string& source, const std::string& staging, const std::string& target) {
        SystemInstallSteps steps;
        return InstallThroughSteps(steps, RecordPause(), source, staging, target, kKeepPermissions);
    }
    std::string ClaimHeld(const std::string& usual) {
        SystemInstallSteps steps;
        return ClaimTemporaryName(steps, RecordPause(), usual);
    }
    RetryPause RecordPause() {
        return [this](std::chrono::milliseconds pause) { pauses.push_back(pause); };
    }

    std::vector<std::chrono::milliseconds> pauses;
};

TEST_F(FileOperationsTest, FileExistsForAnythingAtTheExactPathOnly) {
    dir.WriteFile("file.txt", "x");
    fs::create_directory(dir.path() / "directory");
    EXPECT_TRUE(FileExists(dir.Path("file.txt")));
    EXPECT_TRUE(FileExists(dir.Path("directory")));
    EXPECT_FALSE(FileExists(dir.Path("missing")));
    // A wildcard is a character of the name, not a pattern.
    EXPECT_FALSE(FileExists(dir.Path("*.txt")));
    EXPECT_FALSE(FileExists(dir.Path("file.tx?")));
}

// A staging or temporary name that is a second hard link of a file elsewhere is made afresh, never
// written into: the file elsewhere keeps its contents.
TEST_F(FileOperationsTest, AStagingOrTemporaryNameIsMadeAfreshNeverWrittenThrough) {
    dir.WriteFile("source", "new contents");
    const std::string name = dir.Path("target.staging");
    const struct {
        const char* name;
        bool installs;  // else the name is claimed and holds an empty file afterwards
    } steps[] = {{"install", true}, {"a temporary name claimed", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        dir.WriteFile("target", "old contents");
        dir.WriteFile("elsewhere", "outside");
        DeleteFileA(name.c_str());
        if (!CreateHardLinkA(name.c_str(), dir.Path("elsewhere").c_str(), nullptr)) {
            GTEST_SKIP() << "no hard links here";
        }

        if (step.installs) {
            EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), name, dir.Path("target")));
            EXPECT_EQ(dir.ReadFile("target"), "new contents");
            EXPECT_FALSE(dir.Exists("target.staging"));
        } else {
            EXPECT_EQ(ClaimTemporaryName(name), name);
            EXPECT_EQ(dir.ReadFile("target.staging"), "");
        }
        EXPECT_EQ(dir.ReadFile("elsewhere"), "outside");
    }
}

TEST_F(FileOperationsTest, InstallReplacesTheTargetAndLeavesNoStagingFile) {
    dir.WriteFile("source", "new contents");
    dir.WriteFile("target", "old contents");
    dir.WriteFile("target.staging", "left by a killed run");

    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), dir.Path("target.staging"), dir.Path("target")));

    EXPECT_EQ(dir.ReadFile("target"), "new contents");
    EXPECT_EQ(dir.ReadFile("source"), "new contents");
    EXPECT_FALSE(dir.Exists("target.staging"));
}

TEST_F(FileOperationsTest, AFailedInstallLeavesTheTargetAndNoStagingFile) {
    dir.WriteFile("target", "old contents");
    // No source.
    EXPECT_FALSE(InstallFileAtomically(dir.Path("missing"), dir.Path("target.staging"), dir.Path("target")));
    EXPECT_EQ(dir.ReadFile("target"), "old contents");
    EXPECT_FALSE(dir.Exists("target.staging"));

    // A target held open without delete sharing cannot be replaced: it stays as it was.
    dir.WriteFile("source", "new contents");
    HANDLE held = CreateFileA(dir.Path("target").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(InstallHeld(dir.Path("source"), dir.Path("target.staging"), dir.Path("target")));
    CloseHandle(held);
    EXPECT_FALSE(pauses.empty()) << "the held target was not taken for busy";
    EXPECT_EQ(dir.ReadFile("target"), "old contents");
    EXPECT_FALSE(dir.Exists("target.staging"));
}

TEST_F(FileOperationsTest, ATargetHeldWithoutDeleteSharingStaysWholeUntilItIsReleased) {
    dir.WriteFile("source", "new contents");
    dir.WriteFile("target", "old contents");
    HANDLE held = CreateFileA(dir.Path("target").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(InstallHeld(dir.Path("source"), dir.Path("target.staging"), dir.Path("target")));
    EXPECT_FALSE(pauses.empty()) << "the held target was not taken for busy";
    EXPECT_EQ(dir.ReadFile("target"), "old contents");
    EXPECT_FALSE(dir.Exists("target.staging"));
    EXPECT_FALSE(dir.Exists(std::string("target") + kMovedAsideSuffix));

    // The next run, once it is released.
    CloseHandle(held);
    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), dir.Path("target.staging"), dir.Path("target")));
    EXPECT_EQ(dir.ReadFile("target"), "new contents");
}

// A program's image mapped (a running program, a loaded library, the launcher itself) cannot be
// renamed over, only renamed: the swap through handles moves it aside and the new file in.
TEST_F(FileOperationsTest, AFileMappedAsAnImageIsSwappedThroughHandles) {
    fs::copy_file(LORVANE_MAIN_PROGRAM_STUB, dir.path() / "kw.exe");
    dir.WriteFile("source", "new contents");
    const std::string target = dir.Path("kw.exe");
    const std::string aside = target + kMovedAsideSuffix;
    const std::uintmax_t oldSize = fs::file_size(target);
    HMODULE image = LoadLibraryExA(target.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    dir.WriteFile("probe", "x");
    if (MoveFileExA(dir.Path("probe").c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        FreeLibrary(image);
        GTEST_SKIP() << "this system renames over a mapped image";
    }

    EXPECT_TRUE(InstallFileAtomically(dir.Path("source"), target + ".lorvane-new", target));
    EXPECT_EQ(dir.ReadFile("kw.exe"), "new contents");
    EXPECT_FALSE(FileExists(target + ".lorvane-new"));
    ASSERT_TRUE(FileExists(aside));
    EXPECT_EQ(fs::file_size(aside), oldSize);

    // Still mapped, the old file stays aside; once let go, the next run removes it.
    SettleMovedAside(target);
    EXPECT_TRUE(FileExists(aside));
    FreeLibrary(image);
    SettleMovedAside(target);
    EXPECT_FALSE(FileExists(aside));
    EXPECT_EQ(dir.ReadFile("kw.exe"), "new contents");
}

// The main program running is its image mapped: the run then leaves every file for the next start.
TEST_F(FileOperationsTest, AProgramIsInUseWhileItsImageIsMapped) {
    fs::copy_file(LORVANE_MAIN_PROGRAM_STUB, dir.path() / "kw.exe");
    const std::string program = dir.Path("kw.exe");
    EXPECT_FALSE(ProgramFileInUse(program));
    // Readers sharing writes, as most do, leave it free.
    HANDLE reader = CreateFileA(program.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ProgramFileInUse(program));
    CloseHandle(reader);

    HMODULE image = LoadLibraryExA(program.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(ProgramFileInUse(program));
    FreeLibrary(image);
    EXPECT_FALSE(ProgramFileInUse(program));
    EXPECT_FALSE(ProgramFileInUse(dir.Path("missing.exe")));
}

// Access denied is someone else's hold only while a name is pending delete or a handle denies delete
// sharing; a refusal for good (here a read-only file, which nobody holds) is not waited for.
TEST_F(FileOperationsTest, AccessDeniedIsBusyOnlyWhileSomeoneHoldsTheFile) {
    for (const char* name : {"free", "no delete sharing", "pending delete", "read-only"}) {
        dir.WriteFile(name, "x");
    }
    HANDLE noDeleteSharing =
        CreateFileA(dir.Path("no delete sharing").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(noDeleteSharing, INVALID_HANDLE_VALUE);
    // Deleted while its handle stays open, as a scanner's does: the name stays until the handle closes.
    HANDLE pending = CreateFileA(dir.Path("pending delete").c_str(), DELETE | GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pending, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(pending, FileDispositionInfo, &disposition, sizeof disposition));
    SetFileAttributesA(dir.Path("read-only").c_str(), FILE_ATTRIBUTE_READONLY);

    const struct {
        const char* name;
        DeleteProbe probe;
        StepResult result;
    } cases[] = {
        {"free", DeleteProbe::kOpens, StepResult::kFailed},
        {"no delete sharing", DeleteProbe::kSharingDenied, StepResult::kBusy},
        {"read-only", DeleteProbe::kOpens, StepResult::kFailed},
        {"missing", DeleteProbe::kNoFile, StepResult::kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProbeDelete(dir.Path(c.name)), c.probe);
        EXPECT_EQ(ResultOfFileError(ERROR_ACCESS_DENIED, dir.Path(c.name)), c.result);
    }
    // Two answers Wine does not give: the permissions' refusal (the tests may run with every right),
    // and a name pending delete, which Wine opens as any file and reports as not pending.
    EXPECT_EQ(ResultOfAccessDenied(DeleteProbe::kRefused), StepResult::kFailed);
    EXPECT_EQ(ResultOfAccessDenied(DeleteProbe::kPendingDelete), StepResult::kBusy);

    // A name pending delete cannot be made again until its last handle closes, and the steps wait.
    SystemInstallSteps steps;
    EXPECT_EQ(steps.Create(dir.Path("pending delete")), StepResult::kBusy);
    CloseHandle(pending);
    EXPECT_EQ(steps.Create(dir.Path("pending delete")), StepResult::kDone);
    EXPECT_EQ(steps.Remove(dir.Path("no delete sharing")), StepResult::kBusy);
    CloseHandle(noDeleteSharing);
    EXPECT_EQ(steps.Remove(dir.Path("no delete sharing")), StepResult::kDone);
    SetFileAttributesA(dir.Path("read-only").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileOperationsTest, ATemporaryNameHeldByAnotherHandleGivesWayToAFreshOne) {
    // A scanner still reading the last download, without write sharing: the usual name cannot be
    // created again, so the download goes under a fresh name beside it, removed like the usual one.
    dir.WriteFile("data_tmp.dat", "the last download");
    HANDLE held = CreateFileA(dir.Path("data_tmp.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string claimed = ClaimHeld(dir.Path("data_tmp.dat"));
    EXPECT_FALSE(pauses.empty()) << "the held name was not taken for busy";
    EXPECT_EQ(claimed, FreshTemporaryName(dir.Path("data_tmp.dat"), 1));
    EXPECT_TRUE(FileExists(claimed));
    EXPECT_TRUE(RemoveTemporaryFile(claimed));
    EXPECT_FALSE(FileExists(claimed));

    // Released, the usual name is taken again.
    CloseHandle(held);
    EXPECT_EQ(ClaimTemporaryName(dir.Path("data_tmp.dat")), dir.Path("data_tmp.dat"));
    EXPECT_EQ(dir.ReadFile("data_tmp.dat"), "");
}

TEST_F(FileOperationsTest, TheUpdateLockHasOneHolderAtATime) {
    const std::string path = dir.Path("update.lock");
    ExclusiveFileLock first;
    ExclusiveFileLock second;
    EXPECT_EQ(first.TryLock(path), ExclusiveFileLock::Result::kLocked);
    EXPECT_EQ(second.TryLock(path), ExclusiveFileLock::Result::kBusy);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_EQ(second.TryLock(path), ExclusiveFileLock::Result::kLocked);
    EXPECT_TRUE(dir.Exists("update.lock"));  // the file stays
    EXPECT_EQ(first.TryLock(dir.Path("no such directory\\update.lock")),
              ExclusiveFileLock::Result::kUnavailable);
}

TEST_F(FileOperationsTest, TheWholeFileReadLetsOthersReadButNotWrite) {
    dir.WriteFile("main.htm", "page");
    {
        ReadOnlyFile file(dir.Path("main.htm").c_str());
        ASSERT_TRUE(file.IsOpen());
        HANDLE reader = CreateFileA(dir.Path("main.htm").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        CloseHandle(reader);
        HANDLE writer =
            CreateFileA(dir.Path("main.htm").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    // A file that someone is writing does not open.
    HANDLE writer =
        CreateFileA(dir.Path("main.htm").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReadOnlyFile(dir.Path("main.htm").c_str()).IsOpen());
    CloseHandle(writer);
    EXPECT_TRUE(ReadOnlyFile(dir.Path("main.htm").c_str()).IsOpen());
}

}  // namespace
