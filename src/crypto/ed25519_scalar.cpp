/*
 * Decides by plain byte comparison, without big-number arithmetic, whether a signature's S half is
 * below the group order. HasCanonicalS checks the length before it passes on the second 32 bytes.
 */
#include "crypto/ed25519_scalar.h"

#include <cstddef>

#include "crypto/release_crypto.h"

namespace {

constexpr size_t kScalarSize = 32;

// The group order L, little-endian.
constexpr unsigned char kGroupOrder[kScalarSize] = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
};

}  // namespace

bool IsCanonicalScalar(const unsigned char* scalar) {
    // Compared from the most significant byte down.
    for (size_t i = kScalarSize; i-- > 0;) {
        // The first difference decides: a top byte of 0x0f is below 0x10 whatever follows, and
        // 0x11 is above it.
        if (scalar[i] != kGroupOrder[i]) {
            return scalar[i] < kGroupOrder[i];
        }
    }
    return false;  // equal to L
}

bool HasCanonicalS(const std::string& signature) {
    if (signature.size() != kEd25519SignatureSize) {
        return false;
    }
    return IsCanonicalScalar(reinterpret_cast<const unsigned char*>(signature.data()) + kScalarSize);
}
