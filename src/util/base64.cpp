/*
 * Converts between bytes and text by packing three bytes, or four sextets, into one 24-bit group,
 * first item highest. The encoder reads kAlphabet by sextet value; the decoder inverts that
 * through SextetOf, so the two must change together. Decoding gathers its result in a local string
 * and hands it over only after the last group passes. Empty input gives empty output in both
 * directions.
 */
#include "util/base64.h"

#include <utility>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for, or -1.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string EncodeBase64(const std::string& bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        // Without the unsigned cast, a byte from 0x80 up could be sign-extended and spoil the
        // group's upper bits.
        unsigned long group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            group |= static_cast<unsigned char>(bytes[i + 2]);
        }
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        // The single byte "M" (0x4d) makes group 0x4d0000, sextets 19 and 16, and so "TQ==".
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

bool DecodeBase64(const std::string& text, std::string& bytes) {
    if (text.size() % 4 != 0) {
        return false;
    }
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts only at the end of the last group. Any other "=" reaches SextetOf, which
        // returns -1, so "TQ==TQ==" and "TQ=A" are refused.
        const size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        unsigned long group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int sextet = k >= 4 - padding ? 0 : SextetOf(text[i + k]);
            if (sextet < 0) {
                return false;
            }
            group = (group << 6) | static_cast<unsigned long>(sextet);
        }
        // Bits the padding leaves unused must be zero.
        if ((padding == 1 && (group & 0xff) != 0) || (padding == 2 && (group & 0xffff) != 0)) {
            return false;
        }
        decoded += static_cast<char>((group >> 16) & 0xff);
        if (padding < 2) {
            decoded += static_cast<char>((group >> 8) & 0xff);
        }
        if (padding < 1) {
            decoded += static_cast<char>(group & 0xff);
        }
    }
    bytes = std::move(decoded);
    return true;
}
