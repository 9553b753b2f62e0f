// Reads a manifest through the launcher's own reader and reports, entry by entry, what it would do with each
// line: take it (as a plain or a zip download), skip it, or take it without ever being able to install
// the file; and which removal lines it acts on. `check` prints the report; `verify` goes on to fetch
// what the taken entries name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class EntryStatus { kTaken, kSkipped, kNeverInstalled };

struct CheckedEntry {
    size_t line = 0;  // 1-based, counting every line break of the text (CR LF as one)
    EntryStatus status = EntryStatus::kTaken;
    bool zip = false;
    std::string digest;  // the three tokens, when the launcher takes the line
    std::string path;
    std::string url;
    std::string reason;  // why it is skipped or never installed
    std::string text;    // the whole line
};

struct CheckedRemoval {
    size_t line = 0;
    std::string text;    // the whole line
    std::string reason;  // non-empty: the launcher ignores the line, and why
};

struct ManifestReport {
    bool accepted = false;  // IsAcceptedManifest
    bool listFound = false;
    size_t listLine = 0;
    bool listEnded = false;
    size_t endLine = 0;
    std::vector<CheckedEntry> entries;
    std::vector<CheckedRemoval> removals;
    // What the manifest says of its signature, read as a launcher without keys reads it: whether it
    // carries one (not whether it verifies), the release serial and the application of its signed
    // part (0 and empty when it names none).
    bool carriesSignature = false;
    uint64_t serial = 0;
    std::string appId;

    size_t Count(EntryStatus status) const;
    size_t IgnoredRemovals() const;
    // Not accepted, no list, every entry skipped or never installable, and every removal line the
    // launcher ignores; 0 means the launcher takes every entry and every removal line.
    size_t Problems() const;
};

ManifestReport ReadManifestAsLauncher(const std::string& text);

// The report as lines of text, one per list line, and a summary that ends with the signature's line.
void WriteReportText(const ManifestReport& report, std::ostream& out);
// The report as one JSON object (see docs/publishing.md).
void WriteReportJson(const ManifestReport& report, std::ostream& out);

// Writes the text report to `out` and returns the number of problems found.
int CheckManifest(const std::string& text, std::ostream& out);
