#include "platform/directories.h"

#include <windows.h>

const char kPathSeparator = '\\';
const bool kDriveColonPaths = true;

bool MakeDirectory(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return RemoveDirectoryA(path.c_str()) != FALSE;
}
