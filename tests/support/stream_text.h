// C streams in tests of the platform's openers: one owner for a stream that may be null, and its
// whole text read or written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/stdio_file.h"

using Stream = StdioFile;

inline Stream Owned(std::FILE* file) {
    return Stream(file);
}
inline Stream Owned(StdioFile file) {
    return file;
}

// What is left of the stream, to its end.
inline std::string ReadAll(std::FILE* file) {
    std::string text;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    return text;
}

// Writes `text` and flushes it; false when any of it did not go out.
inline bool WriteText(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}
