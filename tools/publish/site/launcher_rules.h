// What the launcher accepts in a manifest entry line, as one set of checks shared by `build` (which
// refuses to write what the launcher would skip) and `check` (which flags it in an existing manifest).
// The decisions are the launcher's own (its entry parser and path confinement); this adds the reasons.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "update/manifest/manifest_reader.h"
#include "util/windows_names.h"

// The launcher's buffers hold a terminator besides the text.
constexpr size_t kLongestLine = kManifestLineCapacity - 1;
constexpr size_t kLongestDigest = kDigestTextCapacity - 1;
constexpr size_t kLongestPath = kRelativePathCapacity - 1;
constexpr size_t kLongestUrl = kUrlCapacity - 1;

// Whether `text` holds a byte that ends a token when the launcher splits a line (IsTokenBreak).
bool ContainsBlank(const std::string& text);

// Why the launcher would refuse `path` as a target (absolute, a drive, a share, a ".." component, a
// part Windows cannot hold or reads as something else), or empty when it would take it.
std::string PathRefusal(const std::string& path);

// The publisher's words for a name the launcher skips (FaultOfName); empty for kNone.
std::string WindowsNameFaultText(WindowsNameFault fault);

// The launcher's view of one entry line.
struct EntryVerdict {
    std::vector<std::string> tokens;  // digest, path and URL, when the line has them
    std::string skipReason;           // non-empty: the launcher skips the line
    std::string warning;              // non-empty: taken, but it can never install the file
};
EntryVerdict JudgeEntryLine(const std::string& line);

// 32 lowercase hexadecimal digits: the only digest text the launcher's comparison can ever match.
bool IsDigestText(const std::string& text);

// Why the launcher ignores the removal line `line` (IsRemovalLine), or empty when it acts on it (and
// removes the file when its digest is one the lines give for that path).
std::string RemovalLineRefusal(const std::string& line);
