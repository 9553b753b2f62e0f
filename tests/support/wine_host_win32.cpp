#include "support/wine_host.h"

#include <windows.h>

#include <string>

#include "platform/win32/command_line_quoting.h"
#include "support/ansi_text_win32.h"

namespace {

// Through the generic function pointer type, which converts to any other without a warning.
using AnyFunction = void (*)();
using UnixFileName = char*(__stdcall*)(const wchar_t*);
using DosFileName = wchar_t*(__stdcall*)(const char*);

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

bool MakeHostDirectoryLink(const std::string& link, const std::string& target) {
    auto toDos = reinterpret_cast<DosFileName>(reinterpret_cast<AnyFunction>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* ln = toDos != nullptr ? toDos("/bin/ln") : nullptr;
    if (ln == nullptr) {
        return false;
    }
    std::wstring commandLine = QuoteCommandLineArgument(ln) + L" -s " +
                               QuoteCommandLineArgument(WidenAnsi(HostPath(target))) + L" " +
                               QuoteCommandLineArgument(WidenAnsi(HostPath(link)));
    HeapFree(GetProcessHeap(), 0, ln);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    // A Unix program's end cannot be waited for through its handle: wait for the link instead.
    for (int wait = 0; wait < 500; ++wait) {
        if (GetFileAttributesW(WidenAnsi(link).c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        Sleep(10);
    }
    return false;
}
