#include "platform/file_operations.h"

#include <windows.h>

#include "platform/install_steps.h"
#include "platform/win32/handle_swap.h"
#include "platform/win32/owned_handle.h"
#include "platform/win32/path_text.h"
#include "platform/win32/step_result.h"

namespace {

bool CopyContents(HANDLE from, HANDLE to) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        DWORD written = 0;
        if (!WriteFile(to, buffer, got, &written, nullptr) || written != got) {
            return false;
        }
    }
}

// A new file at `path`, open for writing. What stands there is deleted first, never written into: a
// leftover, a second hard link of a file elsewhere, a link (itself). CREATE_NEW then makes sure that
// nothing that came back in between is written into either.
StepResult CreateAfresh(const std::string& path, OwnedHandle& file) {
    const std::wstring widePath = Win32Path(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        SetFileAttributesW(widePath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!DeleteFileW(widePath.c_str())) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return ResultOfFileError(error, path);
        }
    }
    file = Opened(CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file) {
        return StepResult::kDone;
    }
    const DWORD error = GetLastError();
    // Still there right after its delete: the name is pending delete while someone holds the file
    // (Windows answers access denied for such a name, Wine that it exists), or something came back.
    return error == ERROR_FILE_EXISTS ? StepResult::kBusy : ResultOfFileError(error, path);
}

// Puts the directory entry of a rename on the disk where the system lets a directory be flushed
// (NTFS on Windows 8 and later; elsewhere the open or the flush is refused and this does nothing).
// MOVEFILE_WRITE_THROUGH would not: it waits only for a copy across volumes, never for a rename.
// The file's own contents were flushed through its handle before the rename.
void FlushDirectoryOf(const std::string& path) {
    const std::wstring wide = Win32Path(path);
    const size_t separator = wide.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return;
    }
    const OwnedHandle directory =
        Opened(CreateFileW(wide.substr(0, separator).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (directory) {
        FlushFileBuffers(directory.get());
    }
}

}  // namespace

bool FileExists(const std::string& path) {
    // The attribute query takes the path as it is: no wildcard in it can match some other file.
    return GetFileAttributesW(Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Win32Path(path).c_str()) != FALSE;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(Win32Path(from).c_str(), Win32Path(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

StepResult SystemInstallSteps::WriteStaging(const std::string& source, const std::string& staging,
                                            const std::string&, int /*permissions*/) {
    OwnedHandle in = Opened(CreateFileW(Win32Path(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) {
        return AsNewFile(ResultOfFileError(GetLastError(), source));
    }
    if (GetFileType(in.get()) != FILE_TYPE_DISK) {
        return StepResult::kFailed;  // a pipe or a device: nothing to install, and reading it could wait
    }
    // Written, flushed and closed through this one handle: reopening it to flush would meet whatever
    // a scanner opened in between. Readers may share it; the rename needs nobody to deny deleting.
    OwnedHandle out;
    const StepResult created = CreateAfresh(staging, out);
    if (created != StepResult::kDone) {
        return AsNewFile(created);
    }
    const bool written = CopyContents(in.get(), out.get()) && FlushFileBuffers(out.get()) != FALSE;
    return written && CloseHandle(out.release()) != FALSE ? StepResult::kDone : StepResult::kFailed;
}

StepResult SystemInstallSteps::Replace(const std::string& staging, const std::string& target) {
    // The rename replaces the target in one step on the same volume.
    const std::wstring to = Win32Path(target);
    if (MoveFileExW(Win32Path(staging).c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        FlushDirectoryOf(target);
        return StepResult::kDone;
    }
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return StepResult::kFailed;  // a directory (or a junction) where the file goes is nobody's open file
    }
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION && error != ERROR_ACCESS_DENIED) {
        return StepResult::kFailed;
    }
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return AsNewFile(ResultOfFileError(error, staging));  // no target: the new file is what is held
    }
    // Either file may be held, or the target may be in use as a program: a file in use (a running
    // program, the launcher itself, a loaded library) cannot be renamed over, but it can be renamed:
    // moved aside in its directory, the new one moved in (file_swap.h). The old file is removed by the
    // next run, once nobody uses it. Holding both files for the swap tells which one someone else
    // holds; a handle that denies delete sharing stops the swap before its first rename, and the
    // target stays whole.
    HandleSwapSteps swap(staging, target);
    if (swap.Opened() != StepResult::kDone) {
        return swap.Opened();
    }
    const StepResult swapped = SwapThroughSteps(swap);
    if (swapped == StepResult::kDone) {
        FlushDirectoryOf(target);
    }
    return swapped;
}

StepResult SystemInstallSteps::Create(const std::string& path) {
    OwnedHandle file;
    const StepResult created = CreateAfresh(path, file);
    if (created != StepResult::kDone) {
        return created;
    }
    return CloseHandle(file.release()) != FALSE ? StepResult::kDone : StepResult::kFailed;
}

StepResult SystemInstallSteps::Remove(const std::string& path) {
    const std::wstring widePath = Win32Path(path);
    SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file cannot be deleted
    if (DeleteFileW(widePath.c_str())) {
        return StepResult::kDone;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? StepResult::kDone : ResultOfFileError(error, path);
}
