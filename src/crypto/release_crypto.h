// The cryptography behind signed releases, as the update run uses it: Ed25519 signatures (RFC 8032)
// and SHA-256 digests of files. The portable core sees only this header; the library that provides
// them (libgcrypt) lives behind CreateReleaseCrypto, as the HTTP client lives behind
// platform/http_client.h. One object serves one update run, on the worker thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// Sizes of the raw bytes.
constexpr size_t kEd25519PublicKeySize = 32;
constexpr size_t kEd25519SignatureSize = 64;
constexpr size_t kSha256Size = 32;
constexpr size_t kSha256TextLength = 64;
// The library keeps a message in one s-expression token, whose length it holds in 16 bits; longer
// messages are refused, never handed over. Signed manifests sign their SHA-256 digest.
constexpr size_t kLongestSignedMessage = 4096;

class ReleaseCrypto {
  public:
    virtual ~ReleaseCrypto() = default;

    // True when `signature` (64 bytes) is a valid Ed25519 signature of the `size` bytes at `message`
    // under `publicKey` (32 bytes), its S below the group order (crypto/ed25519_scalar.h). Wrong
    // sizes, and messages longer than kLongestSignedMessage, verify nothing.
    virtual bool VerifySignature(const std::string& publicKey, const char* message, size_t size,
                                 const std::string& signature) = 0;

    // The SHA-256 of `size` bytes at `data`, as 32 raw bytes; empty when the library fails.
    virtual std::string Sha256(const char* data, size_t size) = 0;

    // The SHA-256 of the file's bytes as 64 lowercase hexadecimal digits; false when the file cannot
    // be read to its end.
    virtual bool DigestFileSha256(const std::string& path, std::string& digestText) = 0;
};

// Starts the library on first use; cheap afterwards.
std::unique_ptr<ReleaseCrypto> CreateReleaseCrypto();
