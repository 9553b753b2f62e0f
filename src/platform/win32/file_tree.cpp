#include "platform/file_tree.h"

#include <windows.h>

#include "platform/win32/path_text.h"

namespace {

// A trailing separator would make the attribute query look through a junction to its target.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) {
        path.pop_back();
    }
    return path;
}

PathKind KindOfAttributes(DWORD attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return PathKind::kNothing;
    }
    // A junction or a directory link carries the directory bit too; it is never entered.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return PathKind::kLink;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return PathKind::kDirectory;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::kOther : PathKind::kFile;
}

// Removes one name that is not a real directory: a file, read-only ones too, or a reparse point
// itself (RemoveDirectoryW for one that stands for a directory, DeleteFileW for the others).
void RemoveName(const std::string& path, DWORD attributes) {
    const std::wstring widePath = Win32Path(path);
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetFileAttributesW(widePath.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(widePath.c_str());
    } else {
        DeleteFileW(widePath.c_str());
    }
}

void RemoveDirectoryTree(const std::string& directory) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(Win32Path(directory + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = PathTextFromUtf16(entry.cFileName);
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = directory + "\\" + name;
            if (KindOfAttributes(entry.dwFileAttributes) == PathKind::kDirectory) {
                RemoveDirectoryTree(path);
            } else {
                RemoveName(path, entry.dwFileAttributes);
            }
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(Win32Path(directory).c_str());
}

}  // namespace

PathKind KindOf(const std::string& path) {
    return KindOfAttributes(GetFileAttributesW(Win32Path(WithoutTrailingSeparators(path)).c_str()));
}

bool RemoveTree(const std::string& path) {
    const std::string name = WithoutTrailingSeparators(path);
    const DWORD attributes = GetFileAttributesW(Win32Path(name).c_str());
    switch (KindOfAttributes(attributes)) {
        case PathKind::kNothing:
            return true;
        case PathKind::kDirectory:
            RemoveDirectoryTree(name);
            break;
        default:
            RemoveName(name, attributes);
            break;
    }
    return KindOf(name) == PathKind::kNothing;
}
