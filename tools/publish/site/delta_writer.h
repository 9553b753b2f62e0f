// Writes what a launcher needs to rebuild a release file from any older copy (update/delta/
// delta_format.h): the head "<md5>.lvd" and the fine groups "<md5>.lvf" under OUT_DIR/files/, beside
// the file's payload, content-addressed like it and kept when already there. A zip payload also
// gets its plain copy "<md5>", which the launcher fetches the missing pieces from by ranges.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The block sizes the publisher writes; the head carries them, so a launcher reads any others too.
constexpr uint32_t kPublishedCoarseBlock = 128 * 1024;
constexpr uint32_t kPublishedFineBlock = 2 * 1024;

// What a delta adds to an entry's line: " delta=" and the base64 text of a SHA-256.
constexpr size_t kDeltaFieldLength = 7 + 44;

struct DeltaFiles {
    std::string headDigest;    // base64 SHA-256 of the head: the entry's field value
    uint64_t storedBytes = 0;  // what this build wrote into files/ for the delta (0 when all was there)
};

// False with `error` set on failure; a partial file left behind is removed. `dryRun`: every digest,
// nothing written. `plainCopy`: the payload is a zip, so the plain copy is written too.
bool WriteDeltaFiles(const std::string& source, const std::string& digest,
                     const std::filesystem::path& filesDir, bool plainCopy, bool dryRun, DeltaFiles& files,
                     std::string& error);
