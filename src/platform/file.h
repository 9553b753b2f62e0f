// Files as the zip reader and the first-entry extraction use them: opened by name within one operation,
// read and written unbuffered, and raising FileException on failure.
// Used on the worker thread only; a File object belongs to one thread at a time.
//
// What a back end must provide (the POSIX one has no share modes and no MS-DOS attributes):
// - Mode::kReadDenyWrite: read access, others may read but not write, the file must exist (Windows:
//   GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING). Only a regular file opens: a directory, a FIFO or
//   a device does not, and the opening never waits (POSIX: O_NONBLOCK and fstat; Windows: GetFileType).
// - Mode::kCreateExclusive: write access, created or truncated to length 0, not shared with any other
//   opener (Windows: GENERIC_WRITE, share mode 0, CREATE_ALWAYS). On Windows this fails for a file that
//   another File holds open for reading; POSIX has no share modes, so callers that must not truncate
//   such a file check IsSameFile first.
// - Times are seconds since 1970-01-01 00:00 UTC (time_t values). Windows converts them straight to
//   FILETIME; a file system without a creation time ignores it.
// - Attributes are MS-DOS attribute bits (0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory,
//   0x20 archive). POSIX maps read-only onto the owner's write permission and has none of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

enum class FileErrorCause {
    kNone,
    kGeneric,
    kFileNotFound,
    kBadPath,
    kTooManyOpenFiles,
    kAccessDenied,
    kSharingViolation,
    kBadSeek,
    kHardIo,
    kDiskFull,
};

// A failure of the file system: what went wrong, the system's error number (errno or GetLastError)
// and the name of the file concerned.
class FileException : public std::exception {
  public:
    FileException() = default;
    FileException(FileErrorCause cause, int systemError, std::string fileName)
        : m_cause(cause), m_systemError(systemError), m_fileName(std::move(fileName)) {}

    FileErrorCause Cause() const { return m_cause; }
    int SystemError() const { return m_systemError; }
    const std::string& FileName() const { return m_fileName; }
    const char* what() const noexcept override { return "file error"; }

  private:
    FileErrorCause m_cause = FileErrorCause::kNone;
    int m_systemError = 0;
    std::string m_fileName;
};

class File {
  public:
    enum class Mode { kReadDenyWrite, kCreateExclusive };

    File() = default;
    // Closes the file if it is open; errors are ignored here (use Close to see them).
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `name`; on failure returns false and fills `error` (cause, system error, name) if given.
    bool Open(const std::string& name, Mode mode, FileException* error);
    bool IsOpen() const { return m_handle != kNoHandle; }
    // The name as opened, made absolute against the current directory when it was opened ("." and
    // ".." resolved by name, as the Windows full-path rule does).
    const std::string& FullPath() const { return m_fullPath; }

    // Each of these raises FileException on failure, also when the file is not open.
    std::uint64_t Length() const;
    void Seek(std::uint64_t position);  // absolute, from the start of the file
    // Reads up to `count` bytes; fewer only at the end of the file.
    std::size_t Read(void* buffer, std::size_t count);
    // Writes all `count` bytes or raises (a full disk included).
    void Write(const void* buffer, std::size_t count);
    void Close();

  private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t m_handle = kNoHandle;  // a file descriptor or a HANDLE
    std::string m_fullPath;
};

struct FileStatus {
    std::time_t creationTime = 0;
    std::time_t lastWriteTime = 0;
    std::time_t lastAccessTime = 0;
    std::uint64_t size = 0;
    std::uint8_t attributes = 0;  // low 7 MS-DOS attribute bits; 0 is a plain, writable file
    std::string fullName;
};

// Fills `status` for the file `name` (a creation or access time the system lacks is the last-write
// time); false when the file cannot be found or its name cannot be made absolute.
bool GetFileStatus(const std::string& name, FileStatus& status);
// Gives the existing file `name` the status's times and attribute byte; size and name are not used.
// A last-write time of 0 leaves all times alone; an access or creation time of 0 leaves that one alone.
// A read-only file is made writable first when the attributes change, so that its times can be set.
// Raises FileException on any failure.
void SetFileStatus(const std::string& name, const FileStatus& status);
// Sets the attribute bits of `name`; Windows gets all 32 bits as they stand (SetFileAttributesW).
// False on failure.
bool ApplyFileAttributes(const std::string& name, std::uint32_t attributes);

// Whether both names reach the same existing file (links included); false when either cannot be found.
bool IsSameFile(const std::string& first, const std::string& second);

// The drive ("C:", only where drives exist) and directory (up to and including the last "/" or "\")
// of `path`. The directory is never cut: false when it exceeds the platform's limit (Windows: the
// longest path of the wide functions, 32767 UTF-16 units).
bool SplitPath(const std::string& path, std::string& drive, std::string& directory);
