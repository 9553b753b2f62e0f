// Owned C stdio streams for the publishing tool.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

inline FileHandle OpenFile(const std::string& path, const char* mode) {
    return FileHandle(std::fopen(path.c_str(), mode));
}

// Appends the whole file at `path` to `text`. False when it cannot be opened or read to its end.
inline bool ReadWholeFile(const std::string& path, std::string& text) {
    FileHandle in = OpenFile(path, "rb");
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
inline bool CloseWritten(FileHandle& file) {
    bool ok = !std::ferror(file.get());
    ok = (std::fclose(file.release()) == 0) && ok;
    return ok;
}
