#include "app/console/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBarCells = 20;

// The code point at `at` and its length in bytes; a byte that starts no valid sequence is one
// character of its own.
uint32_t NextCodePoint(const std::string& text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    length = lead < 0x80             ? 1
             : (lead & 0xe0) == 0xc0 ? 2
             : (lead & 0xf0) == 0xe0 ? 3
             : (lead & 0xf8) == 0xf0 ? 4
                                     : 0;
    if (length <= 1 || at + length > text.size()) {
        length = 1;
        return lead;
    }
    uint32_t code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            length = 1;
            return lead;
        }
        code = code << 6 | (byte(at + i) & 0x3f);
    }
    return code;
}

// The wide ranges of East Asian text: Hangul Jamo, CJK punctuation to Yi, Hangul syllables, CJK
// compatibility ideographs, vertical and small forms, full-width forms, and the supplementary
// ideographic planes.
bool IsWide(uint32_t code) {
    return (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf && code != 0x303f) ||
           (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
           (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
           (code >= 0xffe0 && code <= 0xffe6) || (code >= 0x20000 && code <= 0x3fffd);
}

}  // namespace

int DisplayColumns(const std::string& text) {
    int columns = 0;
    for (size_t at = 0, length = 0; at < text.size(); at += length) {
        columns += IsWide(NextCodePoint(text, at, length)) ? 2 : 1;
    }
    return columns;
}

std::string FitToColumns(const std::string& text, int columns) {
    int used = 0;
    size_t at = 0;
    for (size_t length = 0; at < text.size(); at += length) {
        int width = IsWide(NextCodePoint(text, at, length)) ? 2 : 1;
        if (used + width > columns) {
            break;
        }
        used += width;
    }
    return text.substr(0, at);
}

std::string ProgressLine(const std::string& text, int32_t position, int32_t range, int columns) {
    int64_t filled = 0;
    int percent = 0;
    if (range > 0) {
        int64_t done = std::clamp<int64_t>(position, 0, range);
        filled = done * kBarCells / range;
        percent = static_cast<int>(done * 100 / range);
    }
    char head[48];
    std::snprintf(head, sizeof head, "[%s%s] %3d%% ", std::string(static_cast<size_t>(filled), '#').c_str(),
                  std::string(static_cast<size_t>(kBarCells - filled), '-').c_str(), percent);
    std::string line = head;
    return FitToColumns(line + text, columns - 1);
}
