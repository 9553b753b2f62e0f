#include "platform/exclusive_file_lock.h"

#include <windows.h>

#include "platform/win32/path_text.h"

namespace {

HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

ExclusiveFileLock::~ExclusiveFileLock() {
    Release();
}

ExclusiveFileLock::Result ExclusiveFileLock::TryLock(const std::string& path) {
    Release();
    // Shared for reading and writing: the byte-range lock, not the share mode, excludes the other
    // launchers, so that a waiting one sees "busy" and not an open error. Not inheritable, so that the
    // main program started meanwhile does not keep the lock alive.
    HANDLE file =
        CreateFileW(Win32Path(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? Result::kBusy : Result::kUnavailable;
    }
    OVERLAPPED at{};  // offset 0
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(file);
        return busy ? Result::kBusy : Result::kUnavailable;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    return Result::kLocked;
}

void ExclusiveFileLock::Release() {
    if (m_handle == kNoHandle) {
        return;
    }
    // Closing the handle releases its locks as well; unlocking first makes the release immediate.
    OVERLAPPED at{};
    UnlockFileEx(AsHandle(m_handle), 0, 1, 0, &at);
    CloseHandle(AsHandle(m_handle));
    m_handle = kNoHandle;
}
