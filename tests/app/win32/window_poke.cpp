// Reaches the launcher from outside, as the system would, for the window tests:
//     window_poke syscommand TITLE ID posts the system command ID to the window titled TITLE
//     window_poke resources EXE       prints what the program's resources hold (UTF-8): string 101,
//                                     bitmap 131 as WIDTHxHEIGHTxBITS, then the dialogs and icon found
// Exit status 0 when done, 1 when the window or the program is not found.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        return 2;
    }
    if (std::wcscmp(argv[1], L"resources") == 0) {
        return PrintResources(argv[2]);
    }
    HWND window = FindWindowW(nullptr, argv[2]);
    if (window == nullptr) {
        return 1;
    }
    if (std::wcscmp(argv[1], L"syscommand") == 0 && argc == 4) {
        return PostMessageW(window, WM_SYSCOMMAND, static_cast<WPARAM>(std::wcstoul(argv[3], nullptr, 10)), 0)
                   ? 0
                   : 1;
    }
    return 2;
}
