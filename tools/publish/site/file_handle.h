// Whole-file reading and checked closing of C streams for the publishing tool, on the platform
// layer's owned streams (platform/stdio_file.h).
#pragma once

#include <cstdio>
#include <string>

#include "platform/stdio_file.h"

// Appends the whole file at `path` to `text`. False when it cannot be opened or read to its end.
inline bool ReadWholeFile(const std::string& path, std::string& text) {
    StdioFile in = OpenStdioFile(path, "rb");
    if (!in) {
        return false;
    }
    char buffer[8192];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
    }
    return !std::ferror(in.get());
}

// Closes `file` and tells whether everything written reached the file.
inline bool CloseWritten(StdioFile& file) {
    bool ok = !std::ferror(file.get());
    ok = (std::fclose(file.release()) == 0) && ok;
    return ok;
}
