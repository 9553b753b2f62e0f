#include "update/trust/release_trust.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "crypto/release_crypto.h"
#include "platform/own_file.h"
#include "update/manifest/manifest_reader.h"
#include "update/state/working_files.h"
#include "util/base64.h"

namespace {

constexpr size_t kComparedPiece = 64 * 1024;

// The whole file as bytes; empty when it cannot be read or holds more than `limit` bytes. The kept
// manifest is read as the launcher's own file (platform/own_file.h): never through a link, never a
// FIFO or a device.
std::string ReadKeptManifest(const std::string& path, size_t limit) {
    StdioFile file(OpenOwnFile(path, OwnFileAccess::kRead));
    if (!file) {
        return std::string();
    }
    std::string text;
    std::vector<char> piece(kComparedPiece);
    size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
        if (got > limit - text.size()) {
            return std::string();
        }
        text.append(piece.data(), got);
    }
    return std::ferror(file.get()) == 0 ? text : std::string();
}

}  // namespace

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
    const std::string kept = ReadKeptManifest(savedManifestPath, keptLimit);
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
