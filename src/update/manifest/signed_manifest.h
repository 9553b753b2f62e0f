// The signed form of a manifest, as the launcher checks it and the publishing tool writes it.
//
// A signed manifest is an ordinary manifest with two comment lines, which readers that know nothing of
// signatures skip:
// - "//lorvane-serial N" in the file list: the release serial, a decimal number from 1 up, at most 18
//   digits, without leading zeros. Exactly one such line.
// - "//lorvane-signature S" as the very last line, ended by CR LF with nothing after it: S is the
//   base64 text of the 64-byte Ed25519 signature of the 32-byte SHA-256 digest of every byte in
//   front of the line, which must begin a line.
// Entry lines carry the file's SHA-256 as the field "sha256=<64 lowercase hex digits>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern const char kSerialDirective[];     // "//lorvane-serial "
extern const char kSignatureDirective[];  // "//lorvane-signature "
extern const char kSha256Field[];         // "sha256"

// Splits `text` into the signed bytes (its first `signedSize`) and the raw signature (of their
// SHA-256 digest). False when the text does not end with a well-formed signature line.
bool SplitSignature(const std::string& text, size_t& signedSize, std::string& signature);

// The release serial of the first `size` bytes of `text`. False unless there is exactly one serial
// line and its number is well formed.
bool FindReleaseSerial(const std::string& text, size_t size, uint64_t& serial);

// The lines as the publishing tool writes them, without their line end.
std::string SerialLine(uint64_t serial);
std::string SignatureLine(const std::string& signature);
