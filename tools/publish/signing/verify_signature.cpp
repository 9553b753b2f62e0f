#include "signing/verify_signature.h"

#include "update/manifest/manifest_reader.h"

namespace {

// No kept manifest: verify stands for a launcher meeting this release first, so no serial floor.
const char kNoKeptManifest[] = "";

// The serial of the signed part, 0 when the manifest has no signature or no single serial line.
uint64_t SignedSerial(const std::string& text) {
    size_t signedSize = 0;
    std::string signature;
    uint64_t serial = 0;
    if (!SplitSignature(text, signedSize, signature) || !FindReleaseSerial(text, signedSize, serial)) {
        return 0;
    }
    return serial;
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

ManifestSignatureCheck::ManifestSignatureCheck(const std::vector<std::string>& publicKeys)
    : m_keyed(!publicKeys.empty()), m_trust(publicKeys) {}

SignatureOutcome ManifestSignatureCheck::CheckManifest(const std::string& text, uint64_t& serial,
                                                       std::string& problem) {
    serial = SignedSerial(text);
    if (!m_keyed) {
        return text.find(kSignatureDirective) == std::string::npos ? SignatureOutcome::kUnsigned
                                                                   : SignatureOutcome::kNotChecked;
    }
    if (m_trust.AcceptsManifest(text, kNoKeptManifest)) {
        return SignatureOutcome::kValid;
    }
    problem = RejectionReason(text) + ": a launcher built with these keys updates nothing";
    return SignatureOutcome::kRejected;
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
