// Character-wise scanning of byte strings in a multibyte code page (the manifest's).
// A lead byte and the byte after it count as one character, so the second byte of a double-byte
// character (which may have the value of a backslash) never matches a separator.
#pragma once

#include <string>

// Tells whether a byte starts a double-byte character.
using LeadByteRule = bool (*)(unsigned char byte);

// The manifest's rule: its code page's on Windows (platform/manifest_text.h); none on POSIX, where text
// is UTF-8 and no byte of a multibyte sequence can be taken for an ASCII separator.
LeadByteRule ManifestLeadByteRule();
// No lead bytes: the rule of UTF-8 text, the launcher's paths on every platform.
bool IsNeverLeadByte(unsigned char byte);
// GBK (code page 936): lead bytes 0x81 to 0xFE.
bool IsGbkLeadByte(unsigned char byte);

// 0-based byte index of the first (last) occurrence of `ch` at a character boundary, or -1.
int FindChar(const std::string& text, char ch, LeadByteRule rule, size_t start = 0);
int ReverseFindChar(const std::string& text, char ch, LeadByteRule rule);
// 0-based byte index of the first occurrence of `needle` starting at a character boundary, or -1.
int FindText(const std::string& text, const std::string& needle, LeadByteRule rule, size_t start = 0);
// One left-to-right pass over non-overlapping matches, resuming after each inserted replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to, LeadByteRule rule);
