#include "platform/file_identity.h"

#include <windows.h>

#include "platform/win32/owned_handle.h"
#include "platform/win32/path_text.h"

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    // No access asked and every sharing mode granted: a file another program holds open is still
    // identified. Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    HANDLE opened =
        CreateFileW(Win32Path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    OwnedHandle file(opened);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

bool IsLink(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// FILETIME counts 100 ns from 1601-01-01; the stamp counts nanoseconds from 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000;

int64_t Nanoseconds(int64_t fileTime) {
    return (fileTime - kUnixEpochInFileTime) * 100;
}

}  // namespace

bool StampFile(const std::string& path, FileStamp& stamp) {
    // FILE_READ_ATTRIBUTES only, every sharing mode: a file the main program holds open is still
    // stamped. FILE_FLAG_OPEN_REPARSE_POINT: a link is looked at as itself and refused below.
    OwnedHandle file = Opened(CreateFileW(Win32Path(path).c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    stamp.size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    stamp.modified = Nanoseconds(basic.LastWriteTime.QuadPart);
    stamp.changed = Nanoseconds(basic.ChangeTime.QuadPart);
    stamp.identity.volume = information.dwVolumeSerialNumber;
    stamp.identity.index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}
