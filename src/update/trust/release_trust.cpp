#include "update/trust/release_trust.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "crypto/release_crypto.h"
#include "update/manifest/manifest_reader.h"
#include "update/state/working_files.h"
#include "util/base64.h"

ReleaseTrust::ReleaseTrust(const std::vector<std::string>& publicKeys, std::string appId)
    : m_enabled(!publicKeys.empty()), m_appId(std::move(appId)) {
    for (const std::string& text : publicKeys) {
        std::string key;
        if (DecodeBase64(text, key) && key.size() == kEd25519PublicKeySize) {
            m_keys.push_back(key);
        }
    }
    if (m_enabled) {
        m_crypto = CreateReleaseCrypto();
    }
}

ReleaseTrust::~ReleaseTrust() = default;

bool ReleaseTrust::Vouched(const std::string& text, uint64_t& serial) {
    size_t signedSize = 0;
    std::string signature;
    if (!SplitSignature(text, signedSize, signature) || !FindReleaseSerial(text, signedSize, serial)) {
        return false;
    }
    std::string named;
    if (!m_appId.empty() &&
        (FindAppId(text, signedSize, named) != AppIdFinding::kNamed || named != m_appId)) {
        return false;
    }
    const std::string digest = m_crypto->Sha256(text.data(), signedSize);
    for (const std::string& key : m_keys) {
        if (m_crypto->VerifySignature(key, digest.data(), digest.size(), signature)) {
            return true;
        }
    }
    return false;
}

bool ReleaseTrust::AcceptsManifest(const std::string& text, const std::string& savedManifestPath,
                                   size_t keptLimit) {
    if (!m_enabled) {
        return true;
    }
    uint64_t serial = 0;
    if (!Vouched(text, serial)) {
        return false;
    }
    // The usual run finds the release it kept last time: the same bytes, the same serial.
    if (OwnFileHolds(savedManifestPath, text)) {
        return true;
    }
    // Read as the launcher's own file (working_files.h): never through a link, a FIFO or a device.
    std::string kept;
    ReadOwnFile(savedManifestPath, keptLimit, kept);
    uint64_t keptSerial = 0;
    return !Vouched(kept, keptSerial) || serial >= keptSerial;
}

bool ReleaseTrust::MayFetch(const UpdateEntry& entry) const {
    return !m_enabled || IsSha256Text(entry.strongDigest);
}

bool ReleaseTrust::VouchesFor(const UpdateEntry& entry, const std::string& payloadPath) {
    if (!m_enabled) {
        return true;
    }
    // The computed digest is always well formed, so an entry without a SHA-256 never matches.
    std::string digest;
    return m_crypto->DigestFileSha256(payloadPath, digest) && digest == entry.strongDigest;
}
