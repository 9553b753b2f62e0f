#include "update/printable_status.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeAt(const std::string& text, size_t at, char32_t& point) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    // The lead byte's marker bits, the length it announces, and the least value of that length.
    struct Form {
        unsigned char mask;
        unsigned char marker;
        size_t length;
        char32_t lowest;
    };
    static const Form kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    const Form* form = nullptr;
    for (const Form& candidate : kForms) {
        if ((lead & candidate.mask) == candidate.marker) {
            form = &candidate;
        }
    }
    if (form == nullptr) {
        return 0;
    }
    const size_t length = form->length;
    const char32_t lowest = form->lowest;
    point = lead & static_cast<unsigned char>(~form->mask);
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        point = (point << 6) | (byte & 0x3F);
    }
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string PrintableText(const std::string& utf8) {
    std::string shown;
    shown.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        char32_t point = 0;
        const size_t length = DecodeAt(utf8, at, point);
        if (length == 0 || IsControl(point)) {
            shown += kReplacement;
            at += length == 0 ? 1 : length;
        } else {
            shown.append(utf8, at, length);
            at += length;
        }
    }
    return shown;
}
