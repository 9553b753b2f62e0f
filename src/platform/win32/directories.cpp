/*
 * Creates or removes one directory per call through the wide Windows functions, reporting failure
 * as false without its cause.
 */
#include "platform/directories.h"

#include <windows.h>

#include "platform/win32/path_text.h"

const char kPathSeparator = '\\';
const bool kDriveColonPaths = true;

bool MakeDirectory(const std::string& path) {
    return CreateDirectoryW(Win32Path(path).c_str(), nullptr) != FALSE;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return RemoveDirectoryW(Win32Path(path).c_str()) != FALSE;
}
