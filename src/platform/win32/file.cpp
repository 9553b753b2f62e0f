/*
 * Wraps one Windows file handle for reading or writing, and adds path-based helpers for status,
 * attributes, identity and splitting. Open stores the handle and the full path; Length, Seek, Read
 * and Write then work on that handle and throw a FileException naming the full path when the
 * system refuses. Open and GetFileStatus report failure by returning false, while SetFileStatus
 * throws. System error codes become exceptions through ErrorFor, and file times pass through one
 * pair of conversions, so reading a status and writing it back use the same scale.
 */
#include "platform/file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/path_text.h"

namespace {

// Leaves out FILE_ATTRIBUTE_NORMAL (0x80), so a plain file reports 0, and keeps the value within
// the std::uint8_t that FileStatus receives.
constexpr DWORD kLowSevenBits = 0x7F;
// The longest path the wide functions take, in UTF-16 units.
constexpr size_t kMaxDirectory = 32767;
// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

HANDLE AsHandle(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Several system codes share one cause, so callers can tell a missing file from a bad directory or
// name without knowing Windows codes. Codes not listed end as kGeneric; ErrorFor keeps the raw
// code beside the cause.
FileErrorCause CauseOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return FileErrorCause::kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:
            return FileErrorCause::kBadPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileErrorCause::kTooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return FileErrorCause::kAccessDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return FileErrorCause::kSharingViolation;
        case ERROR_NEGATIVE_SEEK:
        case ERROR_SEEK:
            return FileErrorCause::kBadSeek;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
            return FileErrorCause::kHardIo;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileErrorCause::kDiskFull;
        default:
            return FileErrorCause::kGeneric;
    }
}

FileException ErrorFor(const std::string& name, DWORD error) {
    return FileException(CauseOf(error), static_cast<int>(error), name);
}

// Resolves the name against the current directory without checking that anything exists there. An
// empty result means failure.
std::string FullPathOf(const std::string& name) {
    const std::wstring wide = PathTextToUtf16(name);
    // With no buffer the call returns the size needed including the terminator; the second call
    // returns the length without it. For C:\a that is 5, then 4. A length not below the size means
    // the path grew between the calls, for instance through a changed current directory.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return std::string();
    }
    std::vector<wchar_t> buffer(size);
    DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) {
        return std::string();
    }
    return PathTextFromUtf16(std::wstring(buffer.data(), length));
}

// Time values are seconds since 1970 UTC: converted straight, without a detour through local time.
FILETIME FileTimeOf(std::time_t time) {
    // Time 1 gives 116444736010000000. A negative time wraps in the unsigned arithmetic and still
    // lands the right distance before 1970.
    ULONGLONG ticks = static_cast<ULONGLONG>(time) * 10000000ULL + kUnixEpochInFileTime;
    FILETIME result;
    result.dwLowDateTime = static_cast<DWORD>(ticks);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

std::time_t TimeOf(const FILETIME& fileTime) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    // Times before 1970, including an unset FILETIME of zero, become 0; subtracting would wrap to
    // a huge value. Later fractions of a second are dropped.
    if (ticks < kUnixEpochInFileTime) {
        return 0;
    }
    return static_cast<std::time_t>((ticks - kUnixEpochInFileTime) / 10000000ULL);
}

// An attribute value of 0 means a plain file, which the system spells FILE_ATTRIBUTE_NORMAL.
BOOL SetAttributes(const std::string& name, DWORD attributes) {
    return SetFileAttributesW(Win32Path(name).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

// Asking for no access lets the query succeed on files others hold open, and
// FILE_FLAG_BACKUP_SEMANTICS lets directories open too. The info is filled only when this returns
// true.
bool FileIdentity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file =
        CreateFileW(Win32Path(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    return known;
}

}  // namespace

File::~File() {
    if (IsOpen()) {
        CloseHandle(AsHandle(m_handle));
    }
}

// A file already open is closed first, so a failed Open leaves the object closed. The error, if
// wanted, carries the name as given.
bool File::Open(const std::string& name, Mode mode, FileException* error) {
    if (IsOpen()) {
        CloseHandle(AsHandle(m_handle));
        m_handle = kNoHandle;
    }
    // Resolved before the file is opened, so that its system calls cannot overwrite the error code
    // of a failed open.
    std::string fullPath = FullPathOf(name);
    const bool reading = mode == Mode::kReadDenyWrite;
    // Reading lets others read but not write; creating shares with nobody.
    HANDLE file = CreateFileW(Win32Path(name).c_str(), reading ? GENERIC_READ : GENERIC_WRITE,
                              reading ? FILE_SHARE_READ : 0, nullptr, reading ? OPEN_EXISTING : CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE && reading && GetFileType(file) != FILE_TYPE_DISK) {
        // A pipe or a device reached through the name: reading it could wait or never end.
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        // Set after CloseHandle, which may change the last error. CauseOf turns this code into
        // kGeneric.
        SetLastError(ERROR_INVALID_FUNCTION);
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = ErrorFor(name, GetLastError());
        }
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(file);
    m_fullPath = fullPath.empty() ? name : std::move(fullPath);
    return true;
}

std::uint64_t File::Length() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(AsHandle(m_handle), &size)) {
        throw ErrorFor(m_fullPath, GetLastError());
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

void File::Seek(std::uint64_t position) {
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(position);
    // Positions of 2^63 and above turn negative in the signed distance and are refused here.
    if (distance.QuadPart < 0) {
        throw ErrorFor(m_fullPath, ERROR_NEGATIVE_SEEK);
    }
    if (!SetFilePointerEx(AsHandle(m_handle), distance, nullptr, FILE_BEGIN)) {
        throw ErrorFor(m_fullPath, GetLastError());
    }
}

// Returns fewer bytes than asked only when the end of the file is reached; a count of 0 makes no
// system call.
std::size_t File::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        // ReadFile takes a 32-bit count, so large requests go in pieces: 0x90000000 bytes become
        // 0x40000000, 0x40000000 and 0x10000000.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, 0x40000000));
        DWORD got = 0;
        if (!ReadFile(AsHandle(m_handle), bytes + total, chunk, &got, nullptr)) {
            throw ErrorFor(m_fullPath, GetLastError());
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

void File::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - total, 0x40000000));
        DWORD written = 0;
        if (!WriteFile(AsHandle(m_handle), bytes + total, chunk, &written, nullptr)) {
            throw ErrorFor(m_fullPath, GetLastError());
        }
        // Success with nothing written would repeat this loop forever, so it is reported as a full
        // disk.
        if (written == 0) {
            throw ErrorFor(m_fullPath, ERROR_DISK_FULL);
        }
        total += written;
    }
}

void File::Close() {
    if (!IsOpen()) {
        return;
    }
    HANDLE file = AsHandle(m_handle);
    // Cleared before closing, so that after a throw the destructor does not close the same handle
    // again. Unlike the destructor, Close reports a failure.
    m_handle = kNoHandle;
    if (!CloseHandle(file)) {
        throw ErrorFor(m_fullPath, GetLastError());
    }
}

bool GetFileStatus(const std::string& name, FileStatus& status) {
    std::string fullName = FullPathOf(name);
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The attribute query is what proves that the file exists. On failure the status is left
    // untouched.
    if (fullName.empty() || !GetFileAttributesExW(Win32Path(name).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    status.fullName = std::move(fullName);
    status.lastWriteTime = TimeOf(data.ftLastWriteTime);
    status.creationTime = TimeOf(data.ftCreationTime);
    status.lastAccessTime = TimeOf(data.ftLastAccessTime);
    // A time that came out as 0 is replaced by the last write time, since SetFileStatus takes 0 as
    // "leave unchanged".
    if (status.creationTime == 0) {
        status.creationTime = status.lastWriteTime;
    }
    if (status.lastAccessTime == 0) {
        status.lastAccessTime = status.lastWriteTime;
    }
    status.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status.attributes = static_cast<std::uint8_t>(data.dwFileAttributes & kLowSevenBits);
    return true;
}

void SetFileStatus(const std::string& name, const FileStatus& status) {
    const DWORD current = GetFileAttributesW(Win32Path(name).c_str());
    if (current == INVALID_FILE_ATTRIBUTES) {
        throw ErrorFor(name, GetLastError());
    }
    const bool changeAttributes = status.attributes != current;
    const bool readOnly = (current & FILE_ATTRIBUTE_READONLY) != 0;
    // A read-only file cannot be opened for writing its times: take the new attributes first.
    if (changeAttributes && readOnly && !SetAttributes(name, status.attributes)) {
        throw ErrorFor(name, GetLastError());
    }
    // A last write time of 0 skips all three times, even when the others are set.
    if (status.lastWriteTime != 0) {
        HANDLE file = CreateFileW(Win32Path(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            throw ErrorFor(name, GetLastError());
        }
        const FILETIME written = FileTimeOf(status.lastWriteTime);
        const FILETIME accessed = FileTimeOf(status.lastAccessTime);
        const FILETIME created = FileTimeOf(status.creationTime);
        const BOOL set = SetFileTime(file, status.creationTime != 0 ? &created : nullptr,
                                     status.lastAccessTime != 0 ? &accessed : nullptr, &written);
        // Saved before CloseHandle can overwrite it.
        const DWORD error = GetLastError();
        CloseHandle(file);
        if (!set) {
            throw ErrorFor(name, error);
        }
    }
    // A writable file gets its attributes last: making it read-only earlier would block the open
    // above.
    if (changeAttributes && !readOnly && !SetAttributes(name, status.attributes)) {
        throw ErrorFor(name, GetLastError());
    }
}

bool ApplyFileAttributes(const std::string& name, std::uint32_t attributes) {
    return SetAttributes(name, attributes) != FALSE;
}

bool IsSameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    // The short-circuit order ensures both structures are filled before they are compared. If
    // either file cannot be opened, the answer is false.
    return FileIdentity(first, a) && FileIdentity(second, b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool SplitPath(const std::string& path, std::string& drive, std::string& directory) {
    std::size_t start = 0;
    drive.clear();
    if (path.size() >= 2 && path[1] == ':') {
        drive = path.substr(0, 2);
        start = 2;
    }
    // Paths are UTF-8, where no byte of a multibyte character can be taken for a separator.
    const std::size_t last = path.find_last_of("/\\");
    const std::size_t end = last == std::string::npos || last < start ? start : last + 1;
    directory = path.substr(start, end - start);
    // The limit counts UTF-16 units, not UTF-8 bytes. Both outputs are filled even when this
    // returns false.
    return PathTextToUtf16(directory).size() <= kMaxDirectory;
}
