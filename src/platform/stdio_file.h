// C streams on the launcher's paths. POSIX: std::fopen. Windows: _wfopen with the path as UTF-16 in
// its long form where needed (platform/win32/path_text.h), since std::fopen would read the path in the
// ANSI code page and stop at MAX_PATH.
#pragma once

#include <cstdio>
#include <string>

// std::fopen(path, mode); null on failure.
std::FILE* OpenStdioFile(const std::string& path, const char* mode);
