// One entry line of the manifest's file list.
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
// A manifest line: 255 bytes and a terminator.
constexpr size_t kManifestLineCapacity = 256;

struct UpdateEntry {
    std::string expectedDigest;  // 32 lowercase hexadecimal digits when well formed; compared byte for byte
    std::string relativePath;    // relative to the launcher's directory; "\" or "/" separate
    std::string url;             // the file itself, or a zip archive whose first entry is the file
    int permissions = kKeepPermissions;  // the installed file's permission bits; see PublishedPermissions
    std::string strongDigest;            // the "sha256" field of a signed manifest's entry; empty when absent
    // The "size" field: the installed file's bytes; and the "zsize" field: a zip payload's own bytes.
    // Empty when absent; a download or an unpacking is then bounded only by the launcher's own limits.
    std::optional<uint64_t> fileSize;
    std::optional<uint64_t> archiveSize;
};

// The entry fields that carry sizes.
extern const char kFileSizeField[];     // "size"
extern const char kArchiveSizeField[];  // "zsize"

// The bytes the entry's download may hold: the archive's size for a zip payload, the file's size for a
// plain one; empty when the manifest does not say.
std::optional<uint64_t> PayloadSize(const UpdateEntry& entry, bool zip);

// Splits `line` into its first three whitespace-separated tokens and takes the "sha256", "size" and
// "zsize" fields after them, when there are; any other text after the third token is ignored.
// False, with `entry` untouched, when the line has fewer than three tokens or a token does not fit its
// capacity, or a size field is not 1 to 19 decimal digits: such a line is skipped whole, since a cut path or URL could name a different file and a
// missing token must not be taken over from an earlier line.
bool ParseEntryLine(const char* line, UpdateEntry& entry);

// A field that a manifest may add after an entry's third token, written "name=value" (a reader that
// knows only the three tokens ignores it). True with the value of the first field called `name`;
// false when the line has no such field after its third token.
bool FindEntryField(const char* line, const std::string& name, std::string& value);
