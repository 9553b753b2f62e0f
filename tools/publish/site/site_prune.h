// Removes the payloads of old releases from OUT_DIR/files/: those that none of the last N releases in
// the publish history uses and that the current manifest does not name. Payloads the history does
// not know (put there by hand, or before the history existed) are left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "site/manifest_location.h"

struct PruneOptions {
    std::string outDir;
    std::string updatePath = kDefaultUpdatePath;  // where build wrote the manifest (build --update-path)
    size_t keep = 3;  // releases whose payloads stay, the newest included; at least 1
    bool dryRun = false;
};

struct PrunedPayload {
    std::string name;  // below OUT_DIR/files/
    uint64_t bytes = 0;
};

struct PruneReport {
    size_t releases = 0;                 // in the history
    std::vector<PrunedPayload> removed;  // or, in a dry run, that would be
    uint64_t freed = 0;
    size_t unknown = 0;  // payloads the history does not name, left alone
};

// False with `errors` set when the update path is not one build takes, the history cannot be read,
// there is none, or a payload cannot be removed (the others are removed all the same).
bool PruneSite(const PruneOptions& options, PruneReport& report, std::vector<std::string>& errors);
