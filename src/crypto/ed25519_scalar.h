// The S half of an Ed25519 signature must be below the group order L. A verifier that takes S + L
// (or S + 2L, ... while it fits 32 bytes) accepts a second encoding of the same signature, and the
// library does: the check stands in front of it.
#pragma once

#include <string>

// True when the 32 bytes at `scalar` (little-endian) are below
// L = 2^252 + 27742317777372353535851937790883648493.
bool IsCanonicalScalar(const unsigned char* scalar);

// `signature` (64 bytes: R, then S) with S in its only valid form; false for any other size.
bool HasCanonicalS(const std::string& signature);
