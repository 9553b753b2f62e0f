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

// Closes `file` and tells whether everything written reached the file.
inline bool CloseWritten(FileHandle& file) {
    bool ok = !std::ferror(file.get());
    ok = (std::fclose(file.release()) == 0) && ok;
    return ok;
}
