#include "support/file_size_limit.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

// Windows has no per-process limit on the size of written files, so the limit is made in front of
// the file layer's own system call: while the object lives, this program's import of WriteFile leads
// to a stand-in that writes a disk file no further than the limit and then fails as a full disk does
// (ERROR_DISK_FULL), after writing what fits. Only the program's own calls of WriteFile are limited
// (the File class's, which the disk-full tests exercise); the C library's writes go through its own
// import and are not.
namespace {

using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);

// The stand-in is reached through the import table and can take no context: the one active limit and
// the function it stands in front of live here, for the length of a FileSizeLimit.
struct ActiveLimit {
    WriteFileFunction real = nullptr;
    std::uint64_t bytes = 0;
};
ActiveLimit g_limit;

BOOL WINAPI LimitedWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    LARGE_INTEGER position{};
    if (overlapped != nullptr || count == 0 || GetFileType(file) != FILE_TYPE_DISK ||
        !SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        return g_limit.real(file, buffer, count, written, overlapped);
    }
    const auto at = static_cast<std::uint64_t>(position.QuadPart);
    const std::uint64_t room = at >= g_limit.bytes ? 0 : g_limit.bytes - at;
    if (room == 0) {
        if (written != nullptr) {
            *written = 0;
        }
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return g_limit.real(file, buffer, static_cast<DWORD>(std::min<std::uint64_t>(count, room)), written,
                        nullptr);
}

// The slot of this program's import table through which it calls the function `name`; null when the
// program does not import it by name.
void** ImportSlot(const char* name) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return nullptr;
    }
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (library->OriginalFirstThunk == 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

bool SetSlot(void** slot, void* value) {
    DWORD previous = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous)) {
        return false;
    }
    *slot = value;
    VirtualProtect(slot, sizeof *slot, previous, &previous);
    return true;
}

}  // namespace

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    void** slot = ImportSlot("WriteFile");
    if (slot == nullptr || g_limit.real != nullptr) {
        return;
    }
    auto* real = reinterpret_cast<WriteFileFunction>(*slot);
    g_limit = ActiveLimit{real, bytes};
    m_active = SetSlot(slot, reinterpret_cast<void*>(&LimitedWriteFile));
    if (!m_active) {
        g_limit = ActiveLimit{};
    }
}

FileSizeLimit::~FileSizeLimit() {
    Lift();
}

void FileSizeLimit::Lift() {
    if (m_active) {
        SetSlot(ImportSlot("WriteFile"), reinterpret_cast<void*>(g_limit.real));
        g_limit = ActiveLimit{};
        m_active = false;
    }
}
