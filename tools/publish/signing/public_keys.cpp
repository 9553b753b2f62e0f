#include "signing/public_keys.h"

#include "crypto/release_crypto.h"
#include "site/file_handle.h"
#include "util/base64.h"

namespace {

// ";" as in LORVANE_PUBLIC_KEYS; white space as a file's lines and a shell variable's words bring it.
const char kSeparators[] = "; \t\r\n";
// The first word of every key file keygen writes (see signing_key.h).
const char kPrivateKeyFormat[] = "lorvane-signing-key";

bool IsPublicKey(const std::string& text) {
    std::string raw;
    return DecodeBase64(text, raw) && raw.size() == kEd25519PublicKeySize;
}

}  // namespace

bool AddPublicKeys(const std::string& text, std::vector<std::string>& keys, std::string& problem) {
    // An empty value (a pipeline's unset variable) must not quietly verify without keys.
    if (text.find_first_not_of(kSeparators) == std::string::npos) {
        problem = "holds no public key";
        return false;
    }
    for (size_t start = text.find_first_not_of(kSeparators); start != std::string::npos;) {
        const size_t end = text.find_first_of(kSeparators, start);
        const std::string item =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!IsPublicKey(item)) {
            problem = "\"" + item + "\" is not a public key (44 characters of base64, as keygen prints it)";
            return false;
        }
        keys.push_back(item);
        start = text.find_first_not_of(kSeparators, end);
    }
    return true;
}

bool AddPublicKeyFile(const std::string& path, std::vector<std::string>& keys, std::string& problem) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        problem = path + ": cannot be read";
        return false;
    }
    if (text.compare(0, sizeof kPrivateKeyFormat - 1, kPrivateKeyFormat) == 0) {
        problem = path +
                  ": is a private signing key; verify needs only the public key (the last line keygen "
                  "printed, the line \"public\" of this file)";
        return false;
    }
    if (!AddPublicKeys(text, keys, problem)) {
        problem = path + ": " + problem;
        return false;
    }
    return true;
}
