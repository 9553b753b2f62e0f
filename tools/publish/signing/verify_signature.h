// The signed side of `verify`: the manifest and each payload checked as a launcher built with the
// given public keys and application id would check them, through the launcher's own ReleaseTrust.
// Without keys nothing is checked, as by a launcher built without them; the outcome then only says
// whether the manifest carries a signature that went unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/trust/release_trust.h"

enum class SignatureOutcome {
    kUnsigned,    // no keys, and the manifest carries no signature line
    kNotChecked,  // no keys, and the manifest carries a signature line
    kValid,       // signed by one of the keys, with a release serial
    kRejected,    // keys given, and a launcher built with them would refuse the manifest
};

// "unsigned", "not checked", "valid", "rejected": the words of the summary and of --json.
const char* SignatureOutcomeName(SignatureOutcome outcome);

class ManifestSignatureCheck {
  public:
    // `publicKeys` as base64 texts, each already known to decode to a key; `appId` the launcher's
    // LORVANE_APP_ID, empty for one built without it.
    ManifestSignatureCheck(const std::vector<std::string>& publicKeys, const std::string& appId);

    // What a launcher with the keys makes of the manifest `text`, with the number of its serial line
    // (0 when it has no well-formed one), the application id its signed part names (empty when it
    // names none, or not in the one valid form) and, when it is rejected, why.
    SignatureOutcome CheckManifest(const std::string& text, uint64_t& serial, std::string& appId,
                                   std::string& problem);

    // Empty when a launcher with the keys would install the file at `payloadPath` for the entry line
    // `entryLine` (its MD5 already matched); otherwise what it finds wrong.
    std::string PayloadProblem(const std::string& entryLine, const std::string& payloadPath,
                               const std::string& url);

  private:
    bool m_keyed;
    std::string m_appId;
    ReleaseTrust m_trust;  // signature and serial alone, so that a refusal names the first fault
    ReleaseTrust m_bound;  // the launcher's whole check, the application id included
};
