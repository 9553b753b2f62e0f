// C streams on the launcher's paths. POSIX: std::fopen. Windows: _wfopen with the path as UTF-16 in
// its long form where needed (platform/win32/path_text.h), since std::fopen would read the path in the
// ANSI code page and stop at MAX_PATH.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct StdioFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An owned C stream, closed when its owner goes. A writer that must know whether its bytes reached
// the file closes it itself: std::fclose(file.release()).
using StdioFile = std::unique_ptr<std::FILE, StdioFileCloser>;

// std::fopen(path, mode); null on failure.
StdioFile OpenStdioFile(const std::string& path, const char* mode);
