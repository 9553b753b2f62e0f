/*
 * Converts path text between UTF-8 and UTF-16, and builds on that the two forms a path takes for
 * the system's calls. Decoding goes through DecodeAt, which yields one code point at a time, and
 * AppendUtf16; encoding joins surrogate pairs and hands each code point to AppendCodePoint.
 * Win32Path and OpenedPath both decode first, then leave a literal path alone; FullPathOf cleans
 * up the others, though Win32Path calls it just for long ones.
 */
#include "platform/win32/path_text.h"

#include <windows.h>

#include <vector>

namespace {

// CreateDirectoryW refuses a path of MAX_PATH - 12 characters or more; every other call takes longer ones.
constexpr size_t kClassicLimit = MAX_PATH - 12;
constexpr wchar_t kReplacement = 0xFFFD;

void AppendCodePoint(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Beyond U+FFFF the code is split into a pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD83D and
// 0xDE00. A lone surrogate passes through as one unit.
void AppendUtf16(std::wstring& out, unsigned long code) {
    if (code < 0x10000) {
        out += static_cast<wchar_t>(code);
    } else {
        code -= 0x10000;
        out += static_cast<wchar_t>(0xD800 | (code >> 10));
        out += static_cast<wchar_t>(0xDC00 | (code & 0x3FF));
    }
}

bool IsHighSurrogate(unsigned long unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(unsigned long unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes one sequence at `index` and advances past it; false (advancing one byte) when the bytes
// there start no valid sequence: a stray continuation byte, an overlong form, beyond U+10FFFF, cut short.
bool DecodeAt(const std::string& text, size_t& index, unsigned long& code) {
    const auto lead = static_cast<unsigned char>(text[index]);
    size_t length = 0;
    unsigned long minimum = 0;
    if (lead < 0x80) {
        code = lead;
        ++index;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        ++index;
        return false;
    }
    if (index + length > text.size()) {
        ++index;
        return false;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[index + i]);
        if ((next & 0xC0) != 0x80) {
            ++index;
            return false;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms that the lead byte lets through: E0 80 AF decodes to 0x2F, below
    // 0x800. Surrogates pass, as the round trip needs.
    if (code < minimum || code > 0x10FFFF) {
        ++index;
        return false;
    }
    index += length;
    return true;
}

// The first call's size counts the terminating null, the second's length does not, so a length of
// `size` or more means the buffer was too small. On failure the path comes back as given.
std::wstring FullPathOf(const std::wstring& path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(path.c_str(), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    return std::wstring(buffer.data(), length);
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, wcslen(prefix), prefix) == 0;
}

// A path the system takes as it is spelled, without its clean-up.
bool IsLiteral(const std::wstring& path) {
    return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\");
}

}  // namespace

std::string PathTextFromUtf16(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned long unit = static_cast<unsigned short>(text[i]);
        // The bounds test comes first, so a high surrogate at the very end is encoded alone.
        if (IsHighSurrogate(unit) && i + 1 < text.size() &&
            IsLowSurrogate(static_cast<unsigned short>(text[i + 1]))) {
            const unsigned long low = static_cast<unsigned short>(text[++i]);
            AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendCodePoint(out, unit);  // a lone surrogate included
        }
    }
    return out;
}

std::wstring PathTextToUtf16(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned long code = 0;
        // DecodeAt moves `i` on by at least one byte even on failure, so the loop ends; `code` may
        // then hold a partial value and is not used.
        AppendUtf16(out, DecodeAt(text, i, code) ? code : kReplacement);
    }
    return out;
}

std::wstring Win32Path(const std::string& path) {
    std::wstring wide = PathTextToUtf16(path);
    if (wide.size() < kClassicLimit || IsLiteral(wide)) {
        return wide;
    }
    wide = FullPathOf(wide);
    // The two leading backslashes give way to the prefix: \\server\share becomes
    // \\?\UNC\server\share.
    if (StartsWith(wide, L"\\\\")) {
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    return L"\\\\?\\" + wide;
}

std::wstring OpenedPath(const std::string& path) {
    const std::wstring wide = PathTextToUtf16(path);
    return IsLiteral(wide) ? wide : FullPathOf(wide);
}
