/*
 * Recognises and writes the two comment lines that sign a manifest and number its release.
 * SplitSignature works backwards from the end of the text and yields the length of the signed
 * part; passing that length to FindReleaseSerial keeps the search to signed bytes. Neither
 * verifies the signature, which is left to the caller, and both leave their outputs untouched on
 * failure.
 */
#include "update/manifest/signed_manifest.h"

#include <cstring>

#include "crypto/release_crypto.h"
#include "util/base64.h"

const char kSerialDirective[] = "//lorvane-serial ";
const char kSignatureDirective[] = "//lorvane-signature ";
const char kSha256Field[] = "sha256";

namespace {

constexpr size_t kLongestSerial = 18;  // digits; any such number fits in 64 bits
const char kSignatureLineEnd[] = "\r\n";

bool IsLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

// The decimal number that is the whole of `digits`: no sign, no leading zero, not zero.
bool ParseSerial(const std::string& digits, uint64_t& serial) {
    // The length limit comes before the arithmetic: 18 nines stay below 2^64, so the loop cannot
    // wrap. "407" builds up as 4, 40, 407.
    if (digits.empty() || digits.size() > kLongestSerial || digits[0] == '0') {
        return false;
    }
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    serial = value;
    return true;
}

}  // namespace

bool SplitSignature(const std::string& text, size_t& signedSize, std::string& signature) {
    const size_t endLength = std::strlen(kSignatureLineEnd);
    if (text.size() < endLength || text.compare(text.size() - endLength, endLength, kSignatureLineEnd) != 0) {
        return false;
    }
    const size_t lineEnd = text.size() - endLength;
    size_t lineStart = lineEnd;
    while (lineStart > 0 && !IsLineBreak(text[lineStart - 1])) {
        --lineStart;
    }
    // The signed part ends with a line break, so the signature line cannot join a signed line.
    if (lineStart == 0) {
        return false;
    }
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    const size_t directiveLength = std::strlen(kSignatureDirective);
    std::string decoded;
    // The prefix test has to come first, since substr throws when the line is shorter than the
    // directive.
    if (line.compare(0, directiveLength, kSignatureDirective) != 0 ||
        !DecodeBase64(line.substr(directiveLength), decoded) || decoded.size() != kEd25519SignatureSize) {
        return false;
    }
    signedSize = lineStart;
    signature = std::move(decoded);
    return true;
}

bool FindReleaseSerial(const std::string& text, size_t size, uint64_t& serial) {
    const size_t directiveLength = std::strlen(kSerialDirective);
    bool found = false;
    uint64_t value = 0;
    // The search covers the whole text, so this bound ends it both at a match past the signed part
    // and at npos.
    for (size_t at = text.find(kSerialDirective); at < size; at = text.find(kSerialDirective, at + 1)) {
        if (at > 0 && !IsLineBreak(text[at - 1])) {
            continue;  // not at the start of a line
        }
        if (found) {
            return false;
        }
        size_t end = at + directiveLength;
        while (end < size && !IsLineBreak(text[end])) {
            ++end;
        }
        // A directive that begins before size but runs past it leaves end beyond size: a match at
        // 10 with size 20 gives 27.
        if (end > size ||
            !ParseSerial(text.substr(at + directiveLength, end - at - directiveLength), value)) {
            return false;
        }
        found = true;
    }
    if (found) {
        serial = value;
    }
    return found;
}

std::string SerialLine(uint64_t serial) {
    return kSerialDirective + std::to_string(serial);
}

std::string SignatureLine(const std::string& signature) {
    return kSignatureDirective + EncodeBase64(signature);
}
