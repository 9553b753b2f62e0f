// Reaches the launcher from outside, as the system would, for the window tests:
//     window_poke syscommand TITLE ID posts the system command ID to the window titled TITLE
//     window_poke resources EXE       prints what the program's resources hold (UTF-8): string 101,
//                                     bitmap 131 as WIDTHxHEIGHTxBITS, then the dialogs and icon found
//     window_poke texts TITLE         prints the text of the window titled TITLE, then the text of
//                                     each of its controls in order, one a line (UTF-8)
//     window_poke version EXE         prints the product name, company name, file description and
//                                     product version of the program's version resource (UTF-8)
// Exit status 0 when done, 1 when the window or the program is not found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.resize(static_cast<size_t>(length) - 1);
    return out;
}

int PrintResources(const wchar_t* program) {
    HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return 1;
    }
    wchar_t text[256] = {};
    LoadStringW(module, 101, text, 256);
    std::printf("%s\n", Utf8(text).c_str());
    BITMAP bitmap{};
    HANDLE picture = LoadImageW(module, MAKEINTRESOURCEW(131), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (picture != nullptr && GetObjectW(picture, sizeof bitmap, &bitmap) != 0) {
        std::printf("%ldx%ldx%d\n", bitmap.bmWidth, bitmap.bmHeight, bitmap.bmBitsPixel);
        DeleteObject(picture);
    }
    for (int dialog : {100, 102}) {
        if (FindResourceW(module, MAKEINTRESOURCEW(dialog), MAKEINTRESOURCEW(5)) != nullptr) {  // RT_DIALOG
            std::printf("dialog %d\n", dialog);
        }
    }
    if (FindResourceW(module, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14)) != nullptr) {  // RT_GROUP_ICON
        std::printf("icon 128\n");
    }
    FreeLibrary(module);
    return 0;
}

// The text a window holds, asked of its own thread: GetWindowTextW reads only the caption of another
// process's window, never its controls' texts.
std::string TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 10000,
                        &copied);
    return Utf8(text);
}

BOOL CALLBACK PrintControlText(HWND control, LPARAM) {
    std::printf("%s\n", TextOf(control).c_str());
    return TRUE;
}

int PrintTexts(HWND window) {
    std::printf("%s\n", TextOf(window).c_str());
    EnumChildWindows(window, PrintControlText, 0);
    return 0;
}

int PrintVersion(const wchar_t* program) {
    DWORD size = GetFileVersionInfoSizeW(program, nullptr);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(program, 0, size, block.data())) {
        return 1;
    }
    for (const wchar_t* name : {L"ProductName", L"CompanyName", L"FileDescription", L"ProductVersion"}) {
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), key.c_str(), &value, &length) || value == nullptr) {
            return 1;
        }
        std::printf("%s\n", Utf8(static_cast<const wchar_t*>(value)).c_str());
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        return 2;
    }
    if (std::wcscmp(argv[1], L"resources") == 0) {
        return PrintResources(argv[2]);
    }
    if (std::wcscmp(argv[1], L"version") == 0) {
        return PrintVersion(argv[2]);
    }
    HWND window = FindWindowW(nullptr, argv[2]);
    if (window == nullptr) {
        return 1;
    }
    if (std::wcscmp(argv[1], L"texts") == 0) {
        return PrintTexts(window);
    }
    if (std::wcscmp(argv[1], L"syscommand") == 0 && argc == 4) {
        return PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10)), 0)
                   ? 0
                   : 1;
    }
    return 2;
}
