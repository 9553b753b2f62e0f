// Writes one payload of the published site from one release file: a plain copy, or a zip archive
// whose only entry is the file. Both digest the bytes they actually read, so that a file changed
// while the site is built is caught instead of published under a stale digest.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct PayloadResult {
    std::string digest;  // MD5 text of the bytes read from the source
    uint64_t sourceBytes = 0;
    uint64_t payloadBytes = 0;
};

// Both return false with `error` set on any failure; the destination may then hold a partial file,
// which the caller owns and removes.
bool WritePlainPayload(const std::string& sourcePath, const std::string& destinationPath,
                       PayloadResult& result, std::string& error);

// One deflated entry named `entryName`, stamped with `modified` as an MS-DOS local time, external
// attributes 0 (a plain file). Sizes and offsets are 32-bit: a larger file is refused.
bool WriteZipPayload(const std::string& sourcePath, const std::string& destinationPath,
                     const std::string& entryName, std::time_t modified, PayloadResult& result,
                     std::string& error);

// The 32 lowercase hexadecimal digits of a 16-byte digest.
std::string DigestText(const unsigned char digest[16]);
