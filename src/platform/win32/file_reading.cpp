#include "platform/file_reading.h"

#include <windows.h>

#include "platform/win32/path_text.h"

namespace {

HANDLE AsHandle(intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const char* path) : m_handle(-1) {
    // Others may read the file while it is open but not write it.
    HANDLE file = CreateFileW(Win32Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    // A pipe or a device reached through the path is no file: reading it could wait or never end.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (IsOpen()) {
        CloseHandle(AsHandle(m_handle));
    }
}

bool ReadOnlyFile::IsOpen() const {
    return m_handle != -1;
}

bool ReadOnlyFile::Size(uint32_t& size) const {
    if (!IsOpen()) {
        return false;
    }
    // Without the high part: a file of 4 GiB or more reports its size modulo 2^32, so ask for the
    // high part only to refuse such files.
    DWORD high = 0;
    DWORD low = GetFileSize(AsHandle(m_handle), &high);
    if (low == INVALID_FILE_SIZE || high != 0) {
        return false;
    }
    size = low;
    return true;
}

bool ReadOnlyFile::ReadFromStart(void* buffer, uint32_t length) const {
    if (!IsOpen() || SetFilePointer(AsHandle(m_handle), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    DWORD got = 0;
    return ReadFile(AsHandle(m_handle), buffer, length, &got, nullptr) != FALSE;
}
