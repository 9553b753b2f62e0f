#include "platform/file_operations.h"

#include <windows.h>

namespace {

// Copies `source` to `staging` and puts it on the disk before anything depends on it.
bool WriteStaging(const std::string& source, const std::string& staging) {
    if (!CopyFileA(source.c_str(), staging.c_str(), FALSE)) {
        return false;
    }
    HANDLE file = CreateFileA(staging.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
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
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileA(path.c_str()) != FALSE;
}

void RemoveFilesIn(const std::string& directory) {
    std::string prefix = directory;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') {
        prefix += '\\';
    }
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            continue;
        }
        const std::string path = prefix + entry.cFileName;
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file cannot be deleted
        DeleteFileA(path.c_str());
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

bool InstallFileAtomically(const std::string& source, const std::string& staging, const std::string& target,
                           int /*permissions*/) {
    // The rename replaces the target in one step on the same volume; WRITE_THROUGH returns only once
    // it is on the disk.
    if (!WriteStaging(source, staging) ||
        !MoveFileExA(staging.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        SetFileAttributesA(staging.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(staging.c_str());
        return false;
    }
    return true;
}
