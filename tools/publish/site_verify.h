// Checks a live site as the launcher would use it: fetches the manifest with the launcher's own HTTP
// transfer (the same request, the same headers), reads it with the launcher's rules, then fetches
// every payload an entry names and checks it as the launcher would before installing it (unpacking
// the first entry of a zip payload, comparing the MD5 digest). Nothing is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
    std::vector<VerifyProblem> problems;
};

// `client` null: the platform's client, as the launcher uses it.
VerifyReport VerifySite(const std::string& manifestUrl, std::shared_ptr<HttpClient> client = nullptr);

void WriteVerifyText(const VerifyReport& report, std::ostream& out);
void WriteVerifyJson(const VerifyReport& report, std::ostream& out);
