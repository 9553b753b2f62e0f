#include "platform/current_process.h"

#include <windows.h>

std::string ExecutablePath() {
    // MAX_PATH is the launcher's limit. A path that fills the whole buffer was cut (older systems leave
    // it unterminated as well), and a cut path would name the wrong directory: treat it as unreadable.
    char buffer[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return std::string();
    }
    return std::string(buffer, length);
}

bool ChangeCurrentDirectory(const std::string& directory) {
    return SetCurrentDirectoryA(directory.c_str()) != FALSE;
}
