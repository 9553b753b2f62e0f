// What the launcher accepts in a manifest entry line, as one set of checks shared by `build` (which
// refuses to write what the launcher would skip) and `check` (which flags it in an existing manifest).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Capacities of the launcher's buffers, terminator excluded.
constexpr size_t kLineCapacity = 255;
constexpr size_t kDigestCapacity = 51;
constexpr size_t kPathCapacity = 255;
constexpr size_t kUrlCapacity = 255;

// Bytes that end a token when the launcher splits an entry line.
bool IsBlank(unsigned char byte);
bool ContainsBlank(const std::string& text);

// A URL containing ".zip" or "k4m" (case-sensitive) is downloaded as a zip archive whose first entry
// is the file.
bool IsZipUrl(const std::string& url);

// Why the launcher would refuse `path` as a target (absolute, a drive, a share, a ".." component), or
// empty when it would take it. Both separators count.
std::string PathRefusal(const std::string& path);

// The launcher's view of one entry line.
struct EntryVerdict {
    std::vector<std::string> tokens;  // the first three tokens, when present
    std::string skipReason;           // non-empty: the launcher skips the line
    std::string warning;              // non-empty: taken, but it can never install the file
};
EntryVerdict JudgeEntryLine(const std::string& line);

// 32 lowercase hexadecimal digits: the only digest text the launcher's comparison can ever match.
bool IsDigestText(const std::string& text);
