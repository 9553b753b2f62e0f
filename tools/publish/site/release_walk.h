// The files of a release directory, in a stable order, with every name the launcher cannot take
// reported instead of listed.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct ReleaseFile {
    std::string relative;  // '/'-separated path below the release directory
    std::string source;    // the path to read it from
    uint64_t size = 0;
    std::time_t modified = 0;
    unsigned permissions = 0;  // the POSIX permission bits (links followed)
};

// Fills `files` sorted by relative path, and `refusals` with one message per refused name. Symbolic
// links are refused unless `followSymlinks`, and even then when they lead outside the release directory
// or into a loop. Returns false when the release directory cannot be read at all (`refusals` says why).
bool WalkRelease(const std::string& releaseDir, bool followSymlinks, std::vector<ReleaseFile>& files,
                 std::vector<std::string>& refusals);

// Why the launcher cannot take a file or directory called `name`, or empty when it can. Names that
// Windows cannot hold are refused on every platform: the same release must install everywhere.
std::string NameRefusal(const std::string& name);

// The Windows launcher reads names in the system's code page: a name beyond ASCII is written as the
// file system gives it (UTF-8 on Linux) and may not name the same file there.
bool IsAscii(const std::string& text);
