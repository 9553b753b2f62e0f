#include "util/windows_names.h"

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// The device is chosen by the stem before the first dot, blanks at its end dropped ("nul .txt" is
// the null device too). COM0 and LPT0 are ordinary names; the superscript digits are not.
bool IsDeviceName(const std::string& name) {
    std::string stem = UpperAscii(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
        stem == "CONOUT$") {
        return true;
    }
    if (stem.compare(0, 3, "COM") != 0 && stem.compare(0, 3, "LPT") != 0) {
        return false;
    }
    const std::string number = stem.substr(3);
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// A short name generated for a long one: a stem of at most 8 bytes ending in "~" and digits, and an
// extension of at most 3 after a single dot ("INSTAL~1.JOU", "PROGRA~1"). Such a name may already
// belong to another file of the directory, or come to, and then both names open that file.
bool HasShortNameShape(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot != std::string::npos &&
        (name.find('.', dot + 1) != std::string::npos || name.size() - dot - 1 > 3)) {
        return false;
    }
    const std::string stem = name.substr(0, dot);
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

WindowsNameFault FaultOfName(const std::string& name) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) {
        return WindowsNameFault::kNone;
    }
    for (unsigned char byte : name) {
        if (byte < 0x20 || byte == 0x7f) {
            return WindowsNameFault::kControlCharacter;
        }
    }
    if (name.find(':') != std::string::npos) {
        return WindowsNameFault::kColon;
    }
    if (name.find_first_of("<>\"|?*") != std::string::npos) {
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
        const WindowsNameFault fault = FaultOfName(path.substr(start, end - start));
        if (fault != WindowsNameFault::kNone) {
            return fault;
        }
        start = end + 1;
    }
    return WindowsNameFault::kNone;
}
