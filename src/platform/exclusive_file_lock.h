// An exclusive lock between processes, held through a lock file. Used by the worker thread to let
// one launcher at a time update the application's files.
//
// The lock belongs to the holding process: the system releases it when that process ends, however
// it ends (a crash or a kill included), so a lock file left behind never blocks a later run. The
// file itself stays where it is; removing it while another process waits on it would let a third
// one lock a new file of the same name.
//
// What a back end must provide:
// - TryLock: open the file at `path`, creating it when missing, and take an exclusive lock on it
//   without waiting. kBusy while another holder (in this process or another) has it; kUnavailable
//   when the file cannot be opened or locked for another reason. The handle is not inherited by
//   programs the process starts.
//   POSIX: open(O_RDWR | O_CREAT | O_CLOEXEC) and flock(LOCK_EX | LOCK_NB); EWOULDBLOCK is kBusy.
//   Windows: CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, no
//   inheritable security attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL), then LockFileEx(handle,
//   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped at offset 0);
//   ERROR_LOCK_VIOLATION (or ERROR_SHARING_VIOLATION from the open) is kBusy.
// - Release (and the destructor): unlock and close; the file stays.
#pragma once

#include <cstdint>
#include <string>

class ExclusiveFileLock {
  public:
    enum class Result { kLocked, kBusy, kUnavailable };

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // A lock already held by this object is released first.
    Result TryLock(const std::string& path);
    bool IsHeld() const { return m_handle != kNoHandle; }
    void Release();

  private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;  // a file descriptor or a HANDLE
};
