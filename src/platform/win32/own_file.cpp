#include "platform/own_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/file_tree.h"
#include "platform/win32/own_file_rule.h"
#include "platform/win32/owned_handle.h"
#include "platform/win32/path_text.h"

namespace {

// A handle of the file at `path` itself, when it is the launcher's own; empty otherwise.
OwnedHandle OpenIfOwn(const std::wstring& path, DWORD access, DWORD sharing,
                      BY_HANDLE_FILE_INFORMATION& information) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotAnOwnFile) != 0) {
        return OwnedHandle();
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link swapped in after the look is opened itself, and refused.
    OwnedHandle file = Opened(CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file || !GetFileInformationByHandle(file.get(), &information) ||
        !IsOwnFileHandle(GetFileType(file.get()), information)) {
        return OwnedHandle();
    }
    return file;
}

OwnedHandle CreateOwn(const std::string& path) {
    const std::wstring widePath = Win32Path(path);
    BY_HANDLE_FILE_INFORMATION information;
    // Emptied through its handle rather than made anew, so that a scanner's handle on the file, which
    // would leave a deleted name pending, does not stop the write.
    OwnedHandle file = OpenIfOwn(widePath, GENERIC_WRITE, FILE_SHARE_READ, information);
    if (file) {
        return SetEndOfFile(file.get()) ? std::move(file) : OwnedHandle();
    }
    RemoveTree(path);
    // CREATE_NEW: whatever came back in between is not written into.
    return Opened(CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

std::FILE* OpenOwnFile(const std::string& path, OwnFileAccess access) {
    BY_HANDLE_FILE_INFORMATION information;
    OwnedHandle file;
    int flags = _O_BINARY;
    const char* mode = "rb";
    switch (access) {
        case OwnFileAccess::kRead:
            file = OpenIfOwn(Win32Path(path), GENERIC_READ, FILE_SHARE_READ, information);
            flags |= _O_RDONLY;
            break;
        case OwnFileAccess::kCreate:
            file = CreateOwn(path);
            flags |= _O_WRONLY;
            mode = "wb";
            break;
        case OwnFileAccess::kAppend:
            file = OpenIfOwn(Win32Path(path), GENERIC_WRITE, FILE_SHARE_READ, information);
            flags |= _O_WRONLY | _O_APPEND;
            mode = "ab";
            break;
    }
    if (!file) {
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), flags);
    if (fd == -1) {
        return nullptr;
    }
    file.release();  // the descriptor owns the handle now
    std::FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

bool OwnFileSize(const std::string& path, std::uint64_t& size) {
    BY_HANDLE_FILE_INFORMATION information;
    // No access asked and every sharing granted: a file someone else holds open is still measured.
    if (!OpenIfOwn(Win32Path(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, information)) {
        return false;
    }
    size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return true;
}
