// How the operating system writes paths and makes directories. On Windows every path of the platform
// layer is UTF-8 and reaches the system as UTF-16, in the long form where needed (win32/path_text.h).
#pragma once

#include <string>

// The native separator: '\\' on Windows, '/' on POSIX.
extern const char kPathSeparator;
// Whether an absolute path is marked by a drive colon after its first character (Windows) rather
// than by a leading separator (POSIX).
extern const bool kDriveColonPaths;

// Creates one directory; false when it was not created (it exists, or cannot be made).
// Windows: CreateDirectoryW(path, NULL). POSIX: mkdir with mode 0777, narrowed by the umask.
bool MakeDirectory(const std::string& path);

// Removes `path` when it is an empty directory; false otherwise (not empty, not a directory, gone).
// Windows: RemoveDirectoryW. POSIX: rmdir.
bool RemoveEmptyDirectory(const std::string& path);
