// The maker's side of signed releases, for the publishing tool: new Ed25519 key pairs and signatures.
// The launcher never signs; it verifies through release_crypto.h.
#pragma once

#include <string>

struct Ed25519KeyPair {
    std::string secret;     // the 32-byte private seed
    std::string publicKey;  // the 32-byte public key
};

// A new key pair from the library's strong random source; false when the library fails.
bool GenerateEd25519KeyPair(Ed25519KeyPair& pair);

// The 64-byte signature of `message` under `pair`; false when the library refuses the key or the
// message is longer than kLongestSignedMessage (crypto/release_crypto.h).
bool SignEd25519(const Ed25519KeyPair& pair, const std::string& message, std::string& signature);
