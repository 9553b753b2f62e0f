/*
 * Converts in two calls, the first measuring and the second writing.
 */
#include "app/win32/wide_text.h"

#include <windows.h>

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) {
        // MultiByteToWideChar fails on a length of zero, so empty text is answered here.
        return std::wstring();
    }
    int byteLength = static_cast<int>(text.size());
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), byteLength, nullptr, 0);
    std::wstring out(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), byteLength, &out[0], length);
    return out;
}
