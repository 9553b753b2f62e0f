// Stands in for the main program in the Windows tests: records how it was started into
// "started.txt" beside itself (UTF-8, one item a line): its working directory (in its long form), the number
// of its arguments, then each argument as the standard splitter gives it back. Written under another name and
// renamed, so a reader never sees half of it.
#include <windows.h>
// after windows.h, which it builds on
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                     nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length, nullptr,
                        nullptr);
    return out;
}

std::wstring OwnDirectory() {
    wchar_t path[32768] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    std::wstring full(path, length);
    std::wstring directory = full.substr(0, full.find_last_of(L'\\') + 1);
    // In the long form, which the file functions take beyond the classic path limit.
    return directory.size() > 2 && directory[1] == L':' ? L"\\\\?\\" + directory : directory;
}

}  // namespace

int main() {
    wchar_t current[32768] = {};
    GetCurrentDirectoryW(32768, current);
    // Spelt out in full: a launcher beyond the classic path limit starts it from the short form.
    wchar_t cwd[32768] = {};
    if (GetLongPathNameW(current, cwd, 32768) == 0) {
        lstrcpyW(cwd, current);
    }
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring part = OwnDirectory() + L"started.part";
    {
        std::ofstream out(std::filesystem::path(part), std::ios::binary);
        out << Utf8(cwd) << "\n" << (count - 1) << "\n";
        for (int i = 1; i < count; ++i) {
            out << Utf8(args[i]) << "\n";
        }
    }
    LocalFree(args);
    MoveFileExW(part.c_str(), (OwnDirectory() + L"started.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
    return 0;
}
