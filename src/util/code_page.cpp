#include "util/code_page.h"

#include "platform/manifest_text.h"

namespace {

// Byte index of the character that follows the one starting at `index`. A lead byte at the very end
// of the text stands alone.
size_t NextCharacter(const std::string& text, size_t index, LeadByteRule rule) {
    if (rule(static_cast<unsigned char>(text[index])) && index + 1 < text.size()) {
        return index + 2;
    }
    return index + 1;
}

}  // namespace

LeadByteRule ManifestLeadByteRule() {
    return &IsManifestLeadByte;
}

bool IsNeverLeadByte(unsigned char) {
    return false;
}

bool IsGbkLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xfe;
}

// Character boundaries are only known from the start of the text, so every scan starts there.
int FindChar(const std::string& text, char ch, LeadByteRule rule, size_t start) {
    for (size_t i = 0; i < text.size(); i = NextCharacter(text, i, rule)) {
        if (i >= start && text[i] == ch) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ReverseFindChar(const std::string& text, char ch, LeadByteRule rule) {
    int last = -1;
    for (size_t i = 0; i < text.size(); i = NextCharacter(text, i, rule)) {
        if (text[i] == ch) {
            last = static_cast<int>(i);
        }
    }
    return last;
}

int FindText(const std::string& text, const std::string& needle, LeadByteRule rule, size_t start) {
    for (size_t i = 0; i < text.size(); i = NextCharacter(text, i, rule)) {
        if (i >= start && text.compare(i, needle.size(), needle) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to, LeadByteRule rule) {
    if (from.empty()) {
        return;
    }
    std::string result;
    size_t copied = 0;  // text before this index is already in `result`
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, from.size(), from) == 0) {
            result.append(text, copied, i - copied);
            result += to;
            i += from.size();
            copied = i;
        } else {
            i = NextCharacter(text, i, rule);
        }
    }
    result.append(text, copied, std::string::npos);
    text.swap(result);
}
