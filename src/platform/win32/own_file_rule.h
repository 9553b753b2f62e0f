// What makes an open handle a file of the launcher's own (platform/own_file.h), apart from the calls
// that open it: so that the kinds Wine cannot make (a reparse point, a pipe, a character device) are
// tried with stand-in values.
#pragma once

#include <windows.h>

// Attributes that no file of the launcher's own carries.
constexpr DWORD kNotAnOwnFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// A file on a disk, neither a directory, a reparse point nor a device, with no second name.
inline bool IsOwnFileHandle(DWORD fileType, const BY_HANDLE_FILE_INFORMATION& information) {
    return fileType == FILE_TYPE_DISK && (information.dwFileAttributes & kNotAnOwnFile) == 0 &&
           information.nNumberOfLinks == 1;
}
