#include "platform/current_process.h"

#include <unistd.h>

#include <vector>

std::string ExecutablePath() {
    // readlink gives no terminator and no sign of truncation except a full buffer: grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::string();
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool ChangeCurrentDirectory(const std::string& directory) { return chdir(directory.c_str()) == 0; }
