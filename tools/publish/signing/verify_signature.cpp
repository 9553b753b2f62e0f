#include "signing/verify_signature.h"

#include "update/manifest/manifest_reader.h"

namespace {

// No kept manifest: verify stands for a launcher meeting this release first, so no serial floor.
const char kNoKeptManifest[] = "";
constexpr size_t kNoKeptLimit = 0;

// The serial of the signed part, 0 when the manifest has no signature or no single serial line; and
// the application id it names, empty without a single well-formed one.
void ReadSignedPart(const std::string& text, uint64_t& serial, std::string& appId) {
    serial = 0;
    appId.clear();
    size_t signedSize = 0;
    std::string signature;
    if (!SplitSignature(text, signedSize, signature)) {
        return;
    }
    // Each sets its value only when it finds a well-formed one.
    FindReleaseSerial(text, signedSize, serial);
    FindAppId(text, signedSize, appId);
}

// Why a launcher built with the application id `wanted` refuses a manifest signed by its keys.
std::string AppIdReason(const std::string& text, const std::string& wanted) {
    size_t signedSize = 0;
    std::string signature;
    SplitSignature(text, signedSize, signature);
    std::string named;
    switch (FindAppId(text, signedSize, named)) {
        case AppIdFinding::kAbsent:
            return std::string("the signed part names no application (no \"") + kAppIdDirective + wanted +
                   "\" line)";
        case AppIdFinding::kNamed:
            return "the manifest is signed for the application \"" + named + "\", not \"" + wanted + "\"";
        case AppIdFinding::kMalformed:
            break;
    }
    return std::string("the signed part has no single well-formed \"") + kAppIdDirective + "ID\" line";
}

// Why a launcher with keys refuses `text`; the signature itself is judged by ReleaseTrust alone.
std::string RejectionReason(const std::string& text) {
    size_t signedSize = 0;
    std::string signature;
    if (!SplitSignature(text, signedSize, signature)) {
        return text.find(kSignatureDirective) == std::string::npos
                   ? "the manifest is not signed"
                   : "the signature line is not the manifest's well-formed last line";
    }
    uint64_t serial = 0;
    if (!FindReleaseSerial(text, signedSize, serial)) {
        return std::string("the signed part has no single well-formed \"") + kSerialDirective + "N\" line";
    }
    return "the signature is by none of the given keys, or the manifest changed after it was signed";
}

}  // namespace

const char* SignatureOutcomeName(SignatureOutcome outcome) {
    switch (outcome) {
        case SignatureOutcome::kUnsigned:
            return "unsigned";
        case SignatureOutcome::kNotChecked:
            return "not checked";
        case SignatureOutcome::kValid:
            return "valid";
        case SignatureOutcome::kRejected:
            return "rejected";
    }
    return "";
}

ManifestSignatureCheck::ManifestSignatureCheck(const std::vector<std::string>& publicKeys,
                                               const std::string& appId)
    : m_keyed(!publicKeys.empty()),
      m_appId(appId),
      m_trust(publicKeys, std::string()),
      m_bound(publicKeys, appId) {}

SignatureOutcome ManifestSignatureCheck::CheckManifest(const std::string& text, uint64_t& serial,
                                                       std::string& appId, std::string& problem) {
    ReadSignedPart(text, serial, appId);
    if (!m_keyed) {
        return text.find(kSignatureDirective) == std::string::npos ? SignatureOutcome::kUnsigned
                                                                   : SignatureOutcome::kNotChecked;
    }
    if (!m_trust.AcceptsManifest(text, kNoKeptManifest, kNoKeptLimit)) {
        problem = RejectionReason(text) + ": a launcher built with these keys updates nothing";
        return SignatureOutcome::kRejected;
    }
    if (!m_appId.empty() && !m_bound.AcceptsManifest(text, kNoKeptManifest, kNoKeptLimit)) {
        problem = AppIdReason(text, m_appId) +
                  ": a launcher built with these keys and this application id updates nothing";
        return SignatureOutcome::kRejected;
    }
    return SignatureOutcome::kValid;
}

std::string ManifestSignatureCheck::PayloadProblem(const std::string& entryLine,
                                                   const std::string& payloadPath, const std::string& url) {
    UpdateEntry entry;
    if (!ParseEntryLine(entryLine.c_str(), entry)) {
        return "the entry line cannot be read";
    }
    if (m_trust.VouchesFor(entry, payloadPath)) {
        return std::string();
    }
    if (!IsSha256Text(entry.strongDigest)) {
        return "the signed entry has no well-formed sha256 field: a launcher built with these keys never "
               "installs it";
    }
    return "the payload at " + url +
           " matches the MD5 digest but not the entry's SHA-256: a launcher built with these keys refuses it";
}
