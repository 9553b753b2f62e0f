/*
 * Implements ReleaseCrypto with libgcrypt: Ed25519 verification, and SHA-256 over a block of
 * memory or a file. Each method makes sure the library is started before using it and reports
 * failure through its return value, as false or an empty string. Sha256 gives the raw digest
 * bytes, DigestFileSha256 lower-case hex text.
 */
#include <gcrypt.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "crypto/ed25519_scalar.h"
#include "crypto/gcrypt_library.h"
#include "crypto/gcrypt_sexp.h"
#include "crypto/release_crypto.h"
#include "platform/stdio_file.h"

namespace {

// Files are hashed in pieces of this size, so memory use does not grow with the file.
constexpr size_t kReadChunk = 64 * 1024;

// Two digits a byte, high half first: 0xa7 becomes "a7".
std::string HexText(const unsigned char* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The library (1.10) aborts the process on a public key whose y coordinate is below 2^192: the top
// eight bytes of its encoding zero, the sign bit aside. No key made from a random seed is one (the
// chance is 2^-64), so such a key verifies nothing and is never handed over.
bool LibraryTakesKey(const std::string& publicKey) {
    // The key must have at least eight bytes, or the subtraction below wraps round;
    // VerifySignature checks the size before it calls.
    const size_t highBytes = 8;
    const unsigned char signBit = 0x80;
    for (size_t i = publicKey.size() - highBytes; i < publicKey.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(publicKey[i]);
        // Only the last byte carries the sign bit. A last byte of 0x80 therefore counts as zero,
        // while 0x81 or a non-zero byte before it lets the key through.
        if ((i + 1 == publicKey.size() ? byte & ~signBit : byte) != 0) {
            return true;
        }
    }
    return false;
}

class GcryptReleaseCrypto : public ReleaseCrypto {
  public:
    bool VerifySignature(const std::string& publicKey, const char* message, size_t size,
                         const std::string& signature) override {
        // The order matters: LibraryTakesKey relies on the key size tested first, and the message
        // size is bounded before it is cast to int below.
        if (publicKey.size() != kEd25519PublicKeySize || signature.size() != kEd25519SignatureSize ||
            size > kLongestSignedMessage || !LibraryTakesKey(publicKey) || !HasCanonicalS(signature) ||
            !StartGcrypt()) {
            return false;
        }
        const int half = static_cast<int>(kEd25519SignatureSize / 2);
        gcry_sexp_t key = nullptr;
        gcry_sexp_t data = nullptr;
        gcry_sexp_t sig = nullptr;
        // Each %b takes an int length and then a pointer. The results of the three builds are not
        // looked at here: a failed one leaves its pointer null, which the return statement tests.
        gcry_sexp_build(&key, nullptr, "(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))",
                        static_cast<int>(publicKey.size()), publicKey.data());
        Sexp ownedKey(key);
        // Pure Ed25519: the message itself goes in, and the library hashes it with SHA-512.
        gcry_sexp_build(&data, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                        static_cast<int>(size), message);
        Sexp ownedData(data);
        gcry_sexp_build(&sig, nullptr, "(sig-val(eddsa(r %b)(s %b)))", half, signature.data(), half,
                        signature.data() + half);
        Sexp ownedSig(sig);
        // The null tests stand before the call, so the library never gets a missing expression. It
        // returns 0 only for a signature that verifies; an error of any other kind also ends as
        // false.
        return key != nullptr && data != nullptr && sig != nullptr && gcry_pk_verify(sig, data, key) == 0;
    }

    std::string Sha256(const char* data, size_t size) override {
        if (!StartGcrypt()) {
            return std::string();
        }
        // The library writes the digest straight into the string and returns no status, so the
        // string has its full size beforehand.
        std::string digest(kSha256Size, '\0');
        gcry_md_hash_buffer(GCRY_MD_SHA256, &digest[0], data, size);
        return digest;
    }

    bool DigestFileSha256(const std::string& path, std::string& digestText) override {
        if (!StartGcrypt()) {
            return false;
        }
        StdioFile file = OpenStdioFile(path, "rb");
        gcry_md_hd_t handle = nullptr;
        // The file is tested first, so a file that cannot be opened leaves no hash handle to
        // close.
        if (!file || gcry_md_open(&handle, GCRY_MD_SHA256, 0) != 0) {
            return false;
        }
        DigestHandle digest(handle);
        std::vector<char> buffer(kReadChunk);
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
            gcry_md_write(handle, buffer.data(), got);
        }
        // fread returns 0 at the end of the file and on an error alike. Without this test a file
        // read halfway would yield the digest of its first part.
        if (std::ferror(file.get())) {
            return false;
        }
        digestText = HexText(gcry_md_read(handle, GCRY_MD_SHA256), gcry_md_get_algo_dlen(GCRY_MD_SHA256));
        return true;
    }
};

}  // namespace

std::unique_ptr<ReleaseCrypto> CreateReleaseCrypto() {
    return std::make_unique<GcryptReleaseCrypto>();
}
