// The second encoding of an Ed25519 signature that a lax verifier takes: S replaced by S + L, the group
// order. Used to show that the launcher and the publisher refuse it.
#pragma once

#include <string>

// `signature` (64 bytes: R, then S little-endian) with L added to S; R unchanged. S below L stays
// below 2^254 after the addition, so the sum always fits the 32 bytes.
inline std::string WithSPlusGroupOrder(const std::string& signature) {
    static const unsigned char kGroupOrder[32] = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
    };
    std::string changed = signature;
    unsigned carry = 0;
    for (size_t i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<unsigned char>(changed[32 + i]) + kGroupOrder[i] + carry;
        changed[32 + i] = static_cast<char>(sum & 0xff);
        carry = sum >> 8;
    }
    return changed;
}
