// The launcher's own directory, and creation of the directories a file is written into.
// On Windows the separator is the backslash and an absolute path has a drive colon; on POSIX the
// separator is "/" and an absolute path begins at the root. On input both "/" and "\" separate.
#pragma once

#include <string>

#include "platform/directories.h"  // kPathSeparator, the native separator

// The directory of the running executable with a trailing separator; empty when it cannot be read
// (POSIX: /proc is missing or unreadable). Never the current directory instead: an empty result
// makes the run update nothing and start nothing.
std::string GetModuleDir();
// GetModuleDir(), which also becomes the process's current directory when it was found (a failure
// is ignored).
std::string EnterModuleDir();
// Creates every directory level of an absolute path, outermost first; the part after the last
// separator is a file name and is never created. 0 when the path is absolute and the levels were
// attempted, 1 for a relative path (nothing created). Works on its own copy of `path`.
int EnsureDirectories(std::string path);
