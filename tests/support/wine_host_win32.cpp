#include "support/wine_host.h"

#include <windows.h>

#include <string>

#include "support/ansi_text_win32.h"

namespace {

// Through the generic function pointer type, which converts to any other without a warning.
using AnyFunction = void (*)();
using UnixFileName = char*(__stdcall*)(const wchar_t*);

}  // namespace

// Wine's ntdll exports its version; Windows' does not.
bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine's kernel32 exports the translation to the host's file names.
std::string HostPath(const std::string& path) {
    auto toUnix = reinterpret_cast<UnixFileName>(reinterpret_cast<AnyFunction>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = toUnix != nullptr ? toUnix(WidenAnsi(path).c_str()) : nullptr;
    if (unixPath == nullptr) {
        return path;
    }
    std::string result(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}
