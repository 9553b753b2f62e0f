/*
 * Tests for use by asking to write to the existing file, changing nothing in it.
 */
#include "platform/program_in_use.h"

#include <windows.h>

#include "platform/win32/owned_handle.h"
#include "platform/win32/path_text.h"

bool ProgramFileInUse(const std::string& path) {
    const OwnedHandle file = Opened(CreateFileW(
        Win32Path(path).c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A missing file or denied access counts as not in use.
    return !file && GetLastError() == ERROR_SHARING_VIOLATION;
}
