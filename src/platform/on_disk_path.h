// Where a path below the launcher's directory really leads, links and junctions followed. The
// manifest's spelling of a path is checked elsewhere; this is what stands on the disk, so that a link
// inside the directory cannot carry a write, a new directory or a removal out of it.
#pragma once

#include <string>

// Follows `relative` (native separators, no ".." component) below `baseDir` (with its trailing
// separator) through every directory on its way that exists, links and junctions resolved. True when
// each of them lies inside `baseDir` as resolved itself; `onDisk` is then the path relative to it: the
// directories as they are on the disk, the part that does not exist yet and the last name as written.
// The last name is not followed: a link there is what an install replaces. False when a directory on
// the way leads outside, is not a directory, or cannot be resolved.
// POSIX: realpath level by level. Windows: each existing level opened with CreateFileA
// (FILE_FLAG_BACKUP_SEMANTICS) and named by GetFinalPathNameByHandle, compared without letter case.
bool ResolveBelow(const std::string& baseDir, const std::string& relative, std::string& onDisk);
