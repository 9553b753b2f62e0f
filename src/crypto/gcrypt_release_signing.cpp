/*
 * Generates Ed25519 key pairs and signs messages with libgcrypt, giving keys and signatures as raw
 * bytes. Both functions describe the job in an S-expression, let the library work on it and pick
 * the 32-byte parts out of the answer by name with TokenData. The caller's output is written only
 * at the end, so a failure leaves it as it was.
 */
#include <gcrypt.h>

#include "crypto/gcrypt_library.h"
#include "crypto/gcrypt_sexp.h"
#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"

namespace {

constexpr size_t kPartSize = 32;

// The data of the token `name` inside `sexp`: the key's q or d, a signature's r or s.
bool TokenData(gcry_sexp_t sexp, const char* name, std::string& bytes) {
    Sexp token(gcry_sexp_find_token(sexp, name, 0));
    if (!token) {
        return false;
    }
    size_t length = 0;
    // Element 0 is the token's name and element 1 its value. The pointer leads into the token and
    // the data has no terminator, so the bytes are copied by length while the token still exists.
    const char* data = gcry_sexp_nth_data(token.get(), 1, &length);
    if (data == nullptr) {
        return false;
    }
    bytes.assign(data, length);
    return true;
}

}  // namespace

bool GenerateEd25519KeyPair(Ed25519KeyPair& pair) {
    if (!StartGcrypt()) {
        return false;
    }
    gcry_sexp_t parameters = nullptr;
    gcry_sexp_t generated = nullptr;
    gcry_sexp_build(&parameters, nullptr, "(genkey(ecc(curve Ed25519)(flags eddsa)))");
    Sexp ownedParameters(parameters);
    if (parameters == nullptr || gcry_pk_genkey(&generated, parameters) != 0) {
        return false;
    }
    Sexp ownedGenerated(generated);
    // The private part of the answer holds q as well as d, so the public part is not needed.
    Sexp privateKey(gcry_sexp_find_token(generated, "private-key", 0));
    Ed25519KeyPair made;
    if (!privateKey || !TokenData(privateKey.get(), "q", made.publicKey) ||
        !TokenData(privateKey.get(), "d", made.secret)) {
        return false;
    }
    // The point may come with the 0x40 prefix of its native compressed form.
    if (made.publicKey.size() == kPartSize + 1 && made.publicKey[0] == 0x40) {
        // Only done at 33 bytes: a 32-byte point may itself begin with 0x40 and has to stay whole.
        made.publicKey.erase(0, 1);
    }
    // SignEd25519 accepts no other sizes.
    if (made.publicKey.size() != kPartSize || made.secret.size() != kPartSize) {
        return false;
    }
    pair = std::move(made);
    return true;
}

bool SignEd25519(const Ed25519KeyPair& pair, const std::string& message, std::string& signature) {
    // The sizes are checked first because the build below reads exactly 32 bytes from each string,
    // whatever its length.
    if (pair.secret.size() != kPartSize || pair.publicKey.size() != kPartSize ||
        message.size() > kLongestSignedMessage || !StartGcrypt()) {
        return false;
    }
    gcry_sexp_t key = nullptr;
    gcry_sexp_t data = nullptr;
    gcry_sexp_t signed_ = nullptr;
    gcry_sexp_build(&key, nullptr, "(private-key(ecc(curve Ed25519)(flags eddsa)(q %b)(d %b)))",
                    static_cast<int>(kPartSize), pair.publicKey.data(), static_cast<int>(kPartSize),
                    pair.secret.data());
    Sexp ownedKey(key);
    gcry_sexp_build(&data, nullptr, "(data(flags eddsa)(hash-algo sha512)(value %b))",
                    static_cast<int>(message.size()), message.data());
    Sexp ownedData(data);
    // Signing runs only when both expressions were built; a failed build leaves a null pointer.
    if (key == nullptr || data == nullptr || gcry_pk_sign(&signed_, data, key) != 0) {
        return false;
    }
    Sexp ownedSigned(signed_);
    std::string r;
    std::string s;
    // Both halves must be full size, since VerifySignature splits the signature at byte 32: a
    // 31-byte r would shift s by one.
    if (!TokenData(signed_, "r", r) || !TokenData(signed_, "s", s) || r.size() != kPartSize ||
        s.size() != kPartSize) {
        return false;
    }
    signature = r + s;
    return true;
}
