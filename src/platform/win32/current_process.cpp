#include "platform/current_process.h"

#include <windows.h>

#include "platform/win32/path_text.h"

namespace {

// The longest path the system hands out, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

}  // namespace

std::string ExecutablePath() {
    // A path that fills the whole buffer was cut (older systems leave it unterminated as well): try a
    // larger one, up to the longest path there is. A cut path would name the wrong directory.
    for (DWORD capacity = MAX_PATH;; capacity *= 2) {
        std::wstring buffer(capacity, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], capacity);
        if (length == 0) {
            return std::string();
        }
        if (length < capacity) {
            buffer.resize(length);
            return PathTextFromUtf16(buffer);
        }
        if (capacity >= kLongestPath) {
            return std::string();
        }
    }
}

bool ChangeCurrentDirectory(const std::string& directory) {
    // The current directory keeps the classic limit whatever the form: a longer directory cannot be
    // entered, and every path of the run is absolute anyway.
    return SetCurrentDirectoryW(PathTextToUtf16(directory).c_str()) != FALSE;
}
