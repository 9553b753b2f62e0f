/*
 * Feeds the file in 64 KB pieces to a CryptoAPI hash and writes the 16 digest bytes out as
 * hexadecimal text. The text is filled only after each step has succeeded, so a failure on the way
 * returns it empty.
 */
#include "support/reference_md5.h"

#include <windows.h>
// after windows.h, which it builds on
#include <wincrypt.h>

#include <fstream>
#include <vector>

std::string ReferenceMd5(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::string();
    }
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need.
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        return std::string();
    }
    std::string text;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
        std::vector<char> chunk(65536);
        bool ok = true;
        // A short last read fails the stream but still delivers bytes, so gcount decides what is
        // hashed: 70000 bytes come as 65536 and then 4464.
        while (ok && in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            DWORD got = static_cast<DWORD>(in.gcount());
            ok = got == 0 || CryptHashData(hash, reinterpret_cast<const BYTE*>(chunk.data()), got, 0);
        }
        BYTE digest[16];
        DWORD length = sizeof digest;
        if (ok && CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == sizeof digest) {
            static const char digits[] = "0123456789abcdef";
            for (BYTE byte : digest) {
                text += digits[byte >> 4];
                text += digits[byte & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    // The provider goes last, after the hash made from it.
    CryptReleaseContext(provider, 0);
    return text;
}
