// Base64 (RFC 4648, standard alphabet, with padding) for the keys and signatures of signed releases.
#pragma once

#include <string>

std::string EncodeBase64(const std::string& bytes);

// Strict: the text must be whole groups of four characters of the standard alphabet, padded with
// "=", without white space, and its unused bits zero, so that one byte string has one text only.
// False, with `bytes` untouched, for anything else.
bool DecodeBase64(const std::string& text, std::string& bytes);
