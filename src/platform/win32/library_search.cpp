#include "platform/win32/library_search.h"

#include <windows.h>

namespace {

// Through the generic function pointer type, which converts to any other without a warning.
using AnyFunction = void (*)();
using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);

}  // namespace

bool LoadLibrariesFromSystem32Only() {
    SetDllDirectoryW(L"");
    // Looked up rather than imported: a Windows 7 without the update has no such export, and the
    // launcher must still start there.
    auto setDefault = reinterpret_cast<SetDefaultDirectories>(reinterpret_cast<AnyFunction>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    return setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}
