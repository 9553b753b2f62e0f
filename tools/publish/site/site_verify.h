// Checks a live site as the launcher would use it: fetches the manifest with the launcher's own HTTP
// transfer (the same request, the same headers), reads it with the launcher's rules, then fetches
// every payload an entry names and checks it as the launcher would before installing it (unpacking
// the first entry of a zip payload, comparing the MD5 digest). With public keys it checks, as a
// launcher built with them, the manifest's signature and each payload's SHA-256. Nothing is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "signing/verify_signature.h"

class HttpClient;

struct VerifyProblem {
    size_t line = 0;   // the manifest line, 0 for the manifest as a whole
    std::string path;  // the entry's path, when the problem is an entry's
    std::string what;
};

struct VerifyReport {
    std::string manifestUrl;
    bool accepted = false;  // the launcher takes the answer as a manifest with a list
    size_t entries = 0;     // entry lines in the list
    size_t verified = 0;    // entries whose payload gives the file the manifest promises
    SignatureOutcome signature = SignatureOutcome::kUnsigned;
    uint64_t serial = 0;  // the signed manifest's release serial, 0 when it has none
    std::string appId;    // the application its signed part names, empty when none
    std::vector<VerifyProblem> problems;
};

// `publicKeys`: base64 texts, as a launcher's LORVANE_PUBLIC_KEYS holds them; empty for a launcher
// built without keys. `appId`: its LORVANE_APP_ID, empty for one built without it.
// `requireSignature`: a manifest that is unsigned, or whose signature went unchecked for want of
// keys, is a problem. `client` null: the platform's client, as the launcher uses it.
VerifyReport VerifySite(const std::string& manifestUrl, const std::vector<std::string>& publicKeys,
                        const std::string& appId, bool requireSignature,
                        std::shared_ptr<HttpClient> client = nullptr);

void WriteVerifyText(const VerifyReport& report, std::ostream& out);
void WriteVerifyJson(const VerifyReport& report, std::ostream& out);
