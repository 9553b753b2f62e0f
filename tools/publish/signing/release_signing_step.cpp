/*
 * Adds what a signed release needs to a manifest when a key is given. Prepare must come first: it
 * checks key and serial against the manifest already in the output directory and stores what the
 * later calls read. EntryFields and ListHead then supply text for the manifest, and Sign comes
 * last, on the final text, because the signature covers every byte passed in. m_signs turns on
 * only at the end of a successful Prepare; while it is off, the other methods add nothing but the
 * application line.
 */
#include "signing/release_signing_step.h"

#include <filesystem>
#include <system_error>

#include "crypto/release_crypto.h"
#include "signing/signing_key.h"
#include "site/directory_nesting.h"
#include "site/file_handle.h"
#include "update/manifest/manifest_reader.h"

namespace fs = std::filesystem;

namespace {

// " sha256=" and the digest.
constexpr size_t kEntryFieldsLength = 1 + (sizeof kSha256Field - 1) + 1 + kSha256TextLength;
// Launchers read serials of at most 18 digits.
constexpr uint64_t kLargestSerial = 999999999999999999ULL;

// What the signed manifest at `path` says about the key and serial the next release goes on from.
struct CurrentRelease {
    uint64_t serial = 0;   // 0 when there is none or it is not signed
    bool signedBy = true;  // its signature verifies under the key asked about, or it has none
};

// The serial is not verified: during a key change the previous release carries the old key's
// signature, and the serial still goes on from it.
CurrentRelease ReadCurrentRelease(const std::string& path, const std::string& publicKey) {
    CurrentRelease current;
    std::string text;
    size_t signedSize = 0;
    std::string signature;
    // A missing, unreadable or unsigned manifest leaves the defaults, serial 0 and signedBy true,
    // so a first release gets serial 1 and its key needs no --new-key.
    if (!ReadWholeFile(path, text) || !SplitSignature(text, signedSize, signature)) {
        return current;
    }
    // A signed text in which no serial is found counts as 0, whatever the call left in the
    // variable; its signature is still checked below.
    if (!FindReleaseSerial(text, signedSize, current.serial)) {
        current.serial = 0;
    }
    auto crypto = CreateReleaseCrypto();
    // Hashes only the first signedSize bytes, as Sign takes its digest before the signature line
    // is appended.
    const std::string digest = crypto->Sha256(text.data(), signedSize);
    current.signedBy = crypto->VerifySignature(publicKey, digest.data(), digest.size(), signature);
    return current;
}

}  // namespace

bool ReleaseSigningStep::Prepare(const SigningOptions& options, const std::string& releaseDir,
                                 const std::string& outDir, const std::string& currentManifest,
                                 std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    // Stored before the test for a key, because ListHead writes the application line for unsigned
    // builds too.
    m_appId = options.appId;
    // Options that mean something only with a key are refused, not ignored: --serial 5 with
    // --sign-key forgotten stops here instead of giving an unsigned release.
    if (options.keyFile.empty()) {
        if (options.serial != 0) {
            errors.push_back("--serial needs --sign-key: only a signed manifest carries a serial");
            return false;
        }
        if (options.newKey) {
            errors.push_back("--new-key needs --sign-key: it says that this key replaces the previous one");
            return false;
        }
        return true;
    }
    std::error_code error;
    // Canonical form sees through links and ".." that would disguise a key inside either
    // directory; the weak variant also accepts an output directory that does not exist yet. A key
    // path that cannot be resolved is refused with the same message.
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
    const CurrentRelease release = ReadCurrentRelease(currentManifest, m_key.publicKey);
    const uint64_t current = release.serial;
    if (!release.signedBy && !options.newKey) {
        errors.push_back(options.keyFile +
                         ": this key did not sign the manifest in the output directory (serial " +
                         std::to_string(current) +
                         "); launchers that know only that one would refuse the release. If this is a "
                         "change of key and the launchers in the field know the new public key, say so "
                         "with --new-key");
        return false;
    }
    // A needless --new-key only warns. The test of `current` spares a first release, which has no
    // earlier key to replace.
    if (release.signedBy && options.newKey && current != 0) {
        warnings.push_back(
            "--new-key: this key already signed the manifest in the output directory; leave "
            "--new-key out, or a change of key would pass unnoticed");
    }
    // With a current serial of 41, no --serial gives 42, and --serial 41 is refused below. The
    // upper limit applies to a computed serial as well: 999999999999999999 + 1 has 19 digits and
    // is refused.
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

// Must equal the length of what EntryFields writes: with "sha256" as the field name and 64 hex
// digits, 1 + 6 + 1 + 64 = 72 bytes.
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
    // Verifies its own result at once: ReadSigningKey takes the two halves from separate lines
    // without comparing them, so a secret paired with another key's public half shows up here,
    // before a launcher is given a signature it would refuse.
    if (!SignEd25519(m_key, digest, signature) ||
        !crypto->VerifySignature(m_key.publicKey, digest.data(), digest.size(), signature)) {
        error =
            "the signing key does not make signatures its own public key verifies; the key file is damaged";
        return false;
    }
    // Goes after the signed bytes and leaves them unchanged, so the digest taken above still holds
    // for them.
    signedManifest = manifest + SignatureLine(signature) + "\r\n";
    return true;
}
