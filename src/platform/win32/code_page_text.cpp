#include "platform/win32/code_page_text.h"

#include <windows.h>

#include "platform/win32/path_text.h"

#ifndef LORVANE_MANIFEST_CODE_PAGE
#define LORVANE_MANIFEST_CODE_PAGE 0
#endif

unsigned ManifestCodePage() {
    return LORVANE_MANIFEST_CODE_PAGE;
}

bool IsLeadByteOf(unsigned codePage, unsigned char byte) {
    return IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

std::string CodePageTextToPath(const std::string& text, unsigned codePage) {
    if (text.empty()) {
        return std::string();
    }
    // Without MB_ERR_INVALID_CHARS: an undecodable byte is replaced, as the ANSI file functions that
    // once took these names did, rather than the whole name refused.
    const int length = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return std::string();
    }
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, &wide[0], wideLength);
    return PathTextFromUtf16(wide);
}
