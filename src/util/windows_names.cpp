#include "util/windows_names.h"

#include <algorithm>

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// What a byte of a name is to Windows, in the order the faults rank.
enum class ByteClass : unsigned char { kPlain, kReserved, kColon, kControl };

struct ByteClasses {
    ByteClass of[256];
};

constexpr ByteClasses MakeByteClasses() {
    ByteClasses classes{};
    for (int byte = 0; byte < 256; ++byte) {
        classes.of[byte] = ByteClass::kPlain;
    }
    for (int byte = 0; byte < 0x20; ++byte) {
        classes.of[byte] = ByteClass::kControl;
    }
    classes.of[0x7f] = ByteClass::kControl;
    classes.of[static_cast<unsigned char>(':')] = ByteClass::kColon;
    for (const char c : {'<', '>', '"', '|', '?', '*'}) {
        classes.of[static_cast<unsigned char>(c)] = ByteClass::kReserved;
    }
    return classes;
}

constexpr ByteClasses kByteClasses = MakeByteClasses();

bool EqualsUpperAscii(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (c != upper[i]) {
            return false;
        }
    }
    return true;
}

// The device is chosen by the stem before the first dot, blanks at its end dropped ("nul .txt" is
// the null device too). COM0 and LPT0 are ordinary names; the superscript digits are not.
bool IsDeviceName(std::string_view name) {
    // Every device name starts with one of these letters; most names are over at the first byte.
    const char first = name[0] >= 'a' && name[0] <= 'z' ? static_cast<char>(name[0] - 'a' + 'A') : name[0];
    if (first != 'C' && first != 'P' && first != 'A' && first != 'N' && first != 'L') {
        return false;
    }
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsUpperAscii(stem, device)) {
            return true;
        }
    }
    if (stem.size() < 4 ||
        !(EqualsUpperAscii(stem.substr(0, 3), "COM") || EqualsUpperAscii(stem.substr(0, 3), "LPT"))) {
        return false;
    }
    const std::string_view number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// A short name generated for a long one: a stem of at most 8 bytes ending in "~" and digits, and an
// extension of at most 3 after a single dot ("INSTAL~1.JOU", "PROGRA~1"). Such a name may already
// belong to another file of the directory, or come to, and then both names open that file.
bool HasShortNameShape(std::string_view name) {
    const size_t dot = name.find('.');
    if (dot != std::string_view::npos &&
        (name.find('.', dot + 1) != std::string_view::npos || name.size() - dot - 1 > 3)) {
        return false;
    }
    const std::string_view stem = name.substr(0, dot);
    if (stem.size() > 8) {
        return false;
    }
    size_t digits = 0;
    while (digits < stem.size() && IsDigit(stem[stem.size() - 1 - digits])) {
        ++digits;
    }
    return digits > 0 && digits < stem.size() && stem[stem.size() - 1 - digits] == '~';
}

}  // namespace

WindowsNameFault FaultOfName(std::string_view name) {
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) {
        return WindowsNameFault::kNone;
    }
    // One walk over the bytes, one look-up each: a control character outranks the others wherever it
    // stands, a colon outranks the reserved characters.
    ByteClass worst = ByteClass::kPlain;
    for (const char c : name) {
        const ByteClass found = kByteClasses.of[static_cast<unsigned char>(c)];
        if (found == ByteClass::kControl) {
            return WindowsNameFault::kControlCharacter;
        }
        worst = std::max(worst, found);
    }
    if (worst == ByteClass::kColon) {
        return WindowsNameFault::kColon;
    }
    if (worst == ByteClass::kReserved) {
        return WindowsNameFault::kReservedCharacter;
    }
    if (name.back() == '.' || name.back() == ' ') {
        return WindowsNameFault::kTrailingDotOrSpace;
    }
    if (IsDeviceName(name)) {
        return WindowsNameFault::kDeviceName;
    }
    if (HasShortNameShape(name)) {
        return WindowsNameFault::kShortNameShape;
    }
    return WindowsNameFault::kNone;
}

WindowsNameFault FaultOfPath(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const WindowsNameFault fault = FaultOfName(std::string_view(path).substr(start, end - start));
        if (fault != WindowsNameFault::kNone) {
            return fault;
        }
        start = end + 1;
    }
    return WindowsNameFault::kNone;
}
