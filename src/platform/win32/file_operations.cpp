#include "platform/file_operations.h"

#include <windows.h>

#include "platform/win32/path_text.h"

namespace {

// Copies `source` to `staging` and puts it on the disk before anything depends on it.
bool WriteStaging(const std::wstring& source, const std::wstring& staging) {
    if (!CopyFileW(source.c_str(), staging.c_str(), FALSE)) {
        return false;
    }
    HANDLE file = CreateFileW(staging.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool flushed = FlushFileBuffers(file) != FALSE;
    bool closed = CloseHandle(file) != FALSE;
    return flushed && closed;
}

}  // namespace

bool FileExists(const std::string& path) {
    // The attribute query takes the path as it is: no wildcard in it can match some other file.
    return GetFileAttributesW(Win32Path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Win32Path(path).c_str()) != FALSE;
}

void RemoveFilesIn(const std::string& directory) {
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') {
        prefix += '\\';
    }
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(Win32Path(prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        const std::wstring path = Win32Path(prefix + PathTextFromUtf16(entry.cFileName));
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file cannot be deleted
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

bool InstallFileAtomically(const std::string& source, const std::string& staging, const std::string& target,
                           int /*permissions*/) {
    // The rename replaces the target in one step on the same volume; WRITE_THROUGH returns only once
    // it is on the disk.
    const std::wstring stagingPath = Win32Path(staging);
    if (!WriteStaging(Win32Path(source), stagingPath) ||
        !MoveFileExW(stagingPath.c_str(), Win32Path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetFileAttributesW(stagingPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(stagingPath.c_str());
        return false;
    }
    return true;
}
