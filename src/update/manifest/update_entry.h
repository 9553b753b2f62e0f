// One entry of the manifest's file list, as update/manifest/manifest_reader.h reads it from its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_operations.h"

// The capacities of the fixed buffers the tokens are read into, terminator included.
constexpr size_t kDigestTextCapacity = 52;
constexpr size_t kRelativePathCapacity = 256;
constexpr size_t kUrlCapacity = 256;

struct UpdateEntry {
    std::string expectedDigest;  // 32 lowercase hexadecimal digits when well formed; compared byte for byte
    std::string relativePath;    // relative to the launcher's directory; "\" or "/" separate
    std::string url;             // the file itself, or a zip archive whose first entry is the file
    int permissions = kKeepPermissions;  // the installed file's permission bits; see PublishedPermissions
    std::string strongDigest;            // kSha256Field of a signed manifest's entry; empty when absent
    // kFileSizeField: the installed file's bytes; and kArchiveSizeField: a zip payload's own bytes.
    // Empty when absent; a download or an unpacking is then bounded only by the launcher's own limits.
    std::optional<uint64_t> fileSize;
    std::optional<uint64_t> archiveSize;
    std::string deltaDigest;  // kDeltaField: the base64 SHA-256 of the delta's head; empty when absent
};

// The bytes the entry's download may hold: the archive's size for a zip payload, the file's size for a
// plain one; empty when the manifest does not say.
inline std::optional<uint64_t> PayloadSize(const UpdateEntry& entry, bool zip) {
    return zip ? entry.archiveSize : entry.fileSize;
}
