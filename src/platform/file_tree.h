// What stands at a path, looked at without following a link, and its removal with everything below
// it. Used on the launcher's own names in data/, where an earlier run or a hand may have left a
// directory, a link or a junction in place of a file.
#pragma once

#include <string>

enum class PathKind {
    kNothing,
    kFile,       // a regular file
    kDirectory,  // a real directory, not a link to one
    kLink,       // a symbolic link (Windows: any reparse point, a junction included), whatever it leads to
    kOther,      // a device, a pipe, a socket
};

// POSIX: lstat. Windows: GetFileAttributesW, FILE_ATTRIBUTE_REPARSE_POINT before FILE_ATTRIBUTE_DIRECTORY.
PathKind KindOf(const std::string& path);

// Removes whatever stands at `path`: a file, a link (never what it leads to), or a directory with
// everything in it, links inside removed as links; read-only files too. What cannot be removed stays;
// false when anything is left at `path`.
// POSIX: openat with O_NOFOLLOW | O_DIRECTORY down the tree, unlinkat. Windows: FindFirstFileW down
// the tree, a reparse point removed with RemoveDirectoryW or DeleteFileW and never entered.
bool RemoveTree(const std::string& path);
