// C streams on the launcher's paths. POSIX: open and fdopen. Windows: _wfopen with the path as UTF-16 in
// its long form where needed (platform/win32/path_text.h), since std::fopen would read the path in the
// ANSI code page and stop at MAX_PATH. The launcher's own files under data/ open through
// platform/own_file.h instead, which never follows a link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct StdioFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An owned C stream, closed when its owner goes. A writer that must know whether its bytes reached
// the file closes it itself: std::fclose(file.release()).
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// std::fopen(path, mode) on a regular file only, a link followed; null on failure. A FIFO, a device or
// a directory at the path is never read or written, so that it cannot hold the run or feed it endless
// bytes, and the opening itself never waits.
// POSIX: stat, then open with O_NONBLOCK | O_CLOEXEC, fstat (S_ISREG), O_NONBLOCK cleared, fdopen.
// Windows: _wfopen, then the stream's handle must be a disk file (GetFileType).
StdioFile OpenStdioFile(const std::string& path, const char* mode);

// Moves the stream to `offset` from the file's start, past 2 GiB too (std::fseek takes a long, which
// has 32 bits on Windows); false on failure.
bool SeekStdioFile(std::FILE* file, std::uint64_t offset);
