/*
 * Runs md5sum through a shell and keeps the first 32 characters of its output; no output, as for a
 * missing file, gives an empty string.
 */
#include "support/reference_md5.h"

#include <cstdio>
#include <cstring>

std::string ReferenceMd5(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::string();
    }
    char line[256] = {};
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return got ? std::string(line, strnlen(line, 32)) : std::string();
}
