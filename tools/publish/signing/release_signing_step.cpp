#include "signing/release_signing_step.h"

#include <filesystem>
#include <system_error>

#include "crypto/release_crypto.h"
#include "site/directory_nesting.h"
#include "site/file_handle.h"
#include "signing/signing_key.h"
#include "update/manifest/manifest_reader.h"

namespace fs = std::filesystem;

namespace {

// " sha256=" and the digest.
constexpr size_t kEntryFieldsLength = 1 + (sizeof kSha256Field - 1) + 1 + kSha256TextLength;
// Launchers read serials of at most 18 digits.
constexpr uint64_t kLargestSerial = 999999999999999999ULL;

// The serial of the signed manifest at `path`; 0 when there is none or it is not signed. It is not
// verified: during a key roll the previous release may carry the old key's signature.
uint64_t CurrentSerial(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        return 0;
    }
    size_t signedSize = 0;
    std::string signature;
    uint64_t serial = 0;
    return SplitSignature(text, signedSize, signature) && FindReleaseSerial(text, signedSize, serial) ? serial
                                                                                                      : 0;
}

}  // namespace

bool ReleaseSigningStep::Prepare(const SigningOptions& options, const std::string& releaseDir,
                                 const std::string& outDir, const std::string& currentManifest,
                                 std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    m_appId = options.appId;
    if (options.keyFile.empty()) {
        if (options.serial != 0) {
            errors.push_back("--serial needs --sign-key: only a signed manifest carries a serial");
            return false;
        }
        return true;
    }
    std::error_code error;
    const fs::path key = fs::weakly_canonical(options.keyFile, error);
    if (error || PathLiesWithin(key, fs::weakly_canonical(releaseDir, error)) ||
        PathLiesWithin(key, fs::weakly_canonical(outDir, error))) {
        errors.push_back(options.keyFile +
                         ": the signing key must lie outside the release and the output directory, "
                         "or it would be published");
        return false;
    }
    std::string failure;
    if (!ReadSigningKey(options.keyFile, m_key, failure)) {
        errors.push_back(failure);
        return false;
    }
    const uint64_t current = CurrentSerial(currentManifest);
    m_serial = options.serial != 0 ? options.serial : current + 1;
    if (m_serial <= current) {
        errors.push_back("--serial " + std::to_string(m_serial) +
                         " is not above the serial of the manifest in the "
                         "output directory (" +
                         std::to_string(current) + "); launchers would refuse it");
        return false;
    }
    if (m_serial > kLargestSerial) {
        errors.push_back("--serial " + std::to_string(m_serial) + " has more than 18 digits");
        return false;
    }
    m_signs = true;
    if (m_appId.empty()) {
        warnings.push_back(
            "signed without --app-id: a launcher built with this key also installs any other application's "
            "or channel's manifest signed with it, served in this one's place; publish with --app-id ID "
            "and build the launchers with -DLORVANE_APP_ID=ID");
    }
    return true;
}

size_t ReleaseSigningStep::EntryFieldsLength() const {
    return m_signs ? kEntryFieldsLength : 0;
}

bool ReleaseSigningStep::EntryFields(const std::string& source, std::string& fields,
                                     std::string& error) const {
    fields.clear();
    if (!m_signs) {
        return true;
    }
    std::string digest;
    if (!CreateReleaseCrypto()->DigestFileSha256(source, digest)) {
        error = source + ": cannot be read";
        return false;
    }
    fields = std::string(" ") + kSha256Field + "=" + digest;
    return true;
}

std::vector<std::string> ReleaseSigningStep::ListHead() const {
    std::vector<std::string> lines;
    if (m_signs) {
        lines.push_back(SerialLine(m_serial));
    }
    if (!m_appId.empty()) {
        lines.push_back(AppIdLine(m_appId));
    }
    return lines;
}

bool ReleaseSigningStep::Sign(const std::string& manifest, std::string& signedManifest,
                              std::string& error) const {
    if (!m_signs) {
        signedManifest = manifest;
        return true;
    }
    // The signature is over the manifest's SHA-256 digest (see update/manifest/manifest_reader.h).
    auto crypto = CreateReleaseCrypto();
    const std::string digest = crypto->Sha256(manifest.data(), manifest.size());
    std::string signature;
    if (!SignEd25519(m_key, digest, signature) ||
        !crypto->VerifySignature(m_key.publicKey, digest.data(), digest.size(), signature)) {
        error =
            "the signing key does not make signatures its own public key verifies; the key file is damaged";
        return false;
    }
    signedManifest = manifest + SignatureLine(signature) + "\r\n";
    return true;
}
