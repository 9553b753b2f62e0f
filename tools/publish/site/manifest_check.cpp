/*
 * Runs a manifest through the launcher's list reader into a ManifestReport, which the text and
 * JSON writers then print. ReadManifestAsLauncher fills the report in stages and returns early
 * when the text is not accepted or has no list, leaving the later fields at their defaults.
 * Entries and removal lines are kept in two vectors, each in line order, and the text writer
 * merges them again by line number. The counts are worked out from those vectors when asked for,
 * not stored.
 */
#include "site/manifest_check.h"

#include <cstring>

#include "cli/json_text.h"
#include "signing/verify_signature.h"
#include "site/launcher_rules.h"
#include "update/manifest/manifest_reader.h"
#include "util/text_file_buffer.h"

namespace {

CheckedEntry JudgeLine(const std::string& text, size_t number) {
    CheckedEntry entry;
    entry.line = number;
    entry.text = text;
    EntryVerdict verdict = JudgeEntryLine(text);
    // Must return before the tokens are read: a line that is too long or does not parse has none,
    // and indexing the empty vector would be undefined.
    if (!verdict.skipReason.empty()) {
        entry.status = EntryStatus::kSkipped;
        entry.reason = verdict.skipReason;
        return entry;
    }
    entry.digest = verdict.tokens[0];
    entry.path = verdict.tokens[1];
    entry.url = verdict.tokens[2];
    entry.zip = IsZipDownload(entry.url);
    // Changes the status but keeps the tokens, so the writers can still show what the entry names.
    if (!verdict.warning.empty()) {
        entry.status = EntryStatus::kNeverInstalled;
        entry.reason = verdict.warning;
    }
    return entry;
}

// Without keys `check` can only say what the manifest claims; `verify --public-key` checks it.
void WriteSignatureText(const ManifestReport& report, std::ostream& out) {
    if (!report.carriesSignature) {
        out << "not signed\n";
        return;
    }
    out << "signed, "
        << (report.serial != 0 ? "release serial " + std::to_string(report.serial)
                               : std::string("no release serial"));
    if (!report.appId.empty()) {
        out << ", application \"" << report.appId << "\"";
    }
    out << " (signature not checked; verify --public-key checks it)\n";
}

// These words are the "status" values of the JSON report, so changing one changes what its readers
// see. The text report has its own wording.
const char* StatusName(EntryStatus status) {
    switch (status) {
        case EntryStatus::kTaken:
            return "taken";
        case EntryStatus::kSkipped:
            return "skipped";
        case EntryStatus::kNeverInstalled:
            return "never-installed";
    }
    return "";
}

}  // namespace

size_t ManifestReport::Count(EntryStatus status) const {
    size_t count = 0;
    for (const CheckedEntry& entry : entries) {
        count += entry.status == status ? 1 : 0;
    }
    return count;
}

size_t ManifestReport::IgnoredRemovals() const {
    size_t count = 0;
    for (const CheckedRemoval& removal : removals) {
        // An empty reason marks a removal line the launcher acts on.
        count += removal.reason.empty() ? 0 : 1;
    }
    return count;
}

size_t ManifestReport::Problems() const {
    // Without a list no entry was read, so the sum below would give 0 and the manifest would pass
    // as faultless.
    if (!accepted || !listFound) {
        return 1;
    }
    // Five entries of which three are taken, with one ignored removal line, give 5 - 3 + 1 = 3.
    return entries.size() - Count(EntryStatus::kTaken) + IgnoredRemovals();
}

ManifestReport ReadManifestAsLauncher(const std::string& text) {
    ManifestReport report;
    report.accepted = IsAcceptedManifest(text);
    if (!report.accepted) {
        return report;
    }
    std::string unused;
    // Built without keys, the check answers only kUnsigned or kNotChecked and leaves `unused`
    // empty. The same call fills in the serial and the application id. It comes before the search
    // for the list, so a manifest without one still reports its signature.
    report.carriesSignature =
        ManifestSignatureCheck({}, std::string()).CheckManifest(text, report.serial, report.appId, unused) ==
        SignatureOutcome::kNotChecked;
    CTextFileBuffer buffer;
    buffer.LoadText(text);
    ManifestList list(buffer);
    if (!list.Enter()) {
        return report;
    }
    report.listFound = true;
    // Taken before the first Next, while the number is still that of the start marker.
    report.listLine = list.LineNumber();
    // Every line is reported, also those the launcher passes over for their length: they are why an
    // entry or a removal the maker wrote has no effect.
    ListLine line;
    while (list.Next(line)) {
        // The report outlives `buffer`, so it keeps its own copy of the line.
        const std::string whole(line.text);
        if (IsRemovalLine(line.text)) {
            report.removals.push_back({line.number, whole, RemovalLineRefusal(whole)});
        }
        // Not an else: a removal line comes through this test as well, and it stays out of the
        // entries only as long as IsCommentLine holds for it. Otherwise it would be reported
        // twice.
        if (!IsCommentLine(line.text)) {
            report.entries.push_back(JudgeLine(whole, line.number));
        }
    }
    // When the text runs out before an end marker, listEnded stays false and endLine stays 0, so
    // endLine may be used only after testing listEnded.
    if (list.Ended()) {
        report.listEnded = true;
        report.endLine = list.LineNumber();
    }
    return report;
}

void WriteReportText(const ManifestReport& report, std::ostream& out) {
    if (!report.accepted) {
        out << "not accepted: the launcher needs \"" << kPageEndMarker
            << "\" after the first character; it keeps its files as they are\n";
        return;
    }
    if (!report.listFound) {
        out << "no line begins with \"" << kListBeginMarker << "\": the launcher refreshes nothing\n";
        WriteSignatureText(report, out);
        return;
    }
    out << "line " << report.listLine << ": list start\n";
    auto removal = report.removals.begin();
    // Removal lines are told in their place among the entries.
    const auto removalsBefore = [&](size_t line) {
        for (; removal != report.removals.end() && removal->line < line; ++removal) {
            if (removal->reason.empty()) {
                // Drops the directive and the one byte after it. An empty reason means a digest
                // and a path were parsed, so the text reaches past that point; substr throws when
                // its start lies beyond the end.
                out << "line " << removal->line << ": remove "
                    << removal->text.substr(std::strlen(kRemovalDirective) + 1) << "\n";
            } else {
                out << "line " << removal->line << ": IGNORED (" << removal->reason << "): " << removal->text
                    << "\n";
            }
        }
    };
    for (const CheckedEntry& entry : report.entries) {
        removalsBefore(entry.line);
        out << "line " << entry.line << ": ";
        // Printed as the whole line, since JudgeLine leaves the tokens of a skipped entry empty.
        if (entry.status == EntryStatus::kSkipped) {
            out << "SKIPPED (" << entry.reason << "): " << entry.text << "\n";
            continue;
        }
        out << (entry.zip ? "zip   " : "plain ") << entry.digest << " " << entry.path << " " << entry.url
            << "\n";
        if (entry.status == EntryStatus::kNeverInstalled) {
            out << "    NEVER INSTALLED: " << entry.reason << "\n";
        }
    }
    // Tells the removal lines that follow the last entry. Without an end line the limit is the
    // largest size_t, so none is held back; endLine would be 0 and print none of them.
    removalsBefore(report.listEnded ? report.endLine : static_cast<size_t>(-1));
    if (report.listEnded) {
        out << "line " << report.endLine << ": list end\n";
    } else {
        out << "no \"" << kListEndMarker << "\" line: the list runs to the end of the text\n";
    }
    out << report.Count(EntryStatus::kTaken) << " entries taken, " << report.Count(EntryStatus::kSkipped)
        << " skipped, " << report.Count(EntryStatus::kNeverInstalled) << " never installed\n";
    if (!report.removals.empty()) {
        out << report.removals.size() << " removal lines, " << report.IgnoredRemovals() << " ignored\n";
    }
    WriteSignatureText(report, out);
}

// Writes the same top-level fields however far the reading got. For a manifest that was not
// accepted both arrays are empty and "problems" is 1.
void WriteReportJson(const ManifestReport& report, std::ostream& out) {
    JsonObject object;
    object.Add("command", "check");
    object.Add("accepted", report.accepted);
    object.Add("listFound", report.listFound);
    object.Add("listEnded", report.listEnded);
    object.Add("signed", report.carriesSignature);
    object.Add("serial", report.serial);
    object.Add("appId", report.appId);
    JsonArray entries;
    for (const CheckedEntry& entry : report.entries) {
        JsonObject item;
        // size_t and uint64_t are not the same type on every platform, so the cast settles which
        // one Add receives.
        item.Add("line", static_cast<uint64_t>(entry.line));
        item.Add("status", StatusName(entry.status));
        if (entry.status != EntryStatus::kSkipped) {
            item.Add("kind", entry.zip ? "zip" : "plain");
            item.Add("digest", entry.digest);
            item.Add("path", entry.path);
            item.Add("url", entry.url);
        } else {
            item.Add("text", entry.text);
        }
        // Present for skipped and never-installed entries alike; a taken entry has no "reason"
        // field.
        if (!entry.reason.empty()) {
            item.Add("reason", entry.reason);
        }
        entries.Add(item);
    }
    object.Add("entries", entries);
    JsonArray removals;
    for (const CheckedRemoval& removal : report.removals) {
        JsonObject item;
        item.Add("line", static_cast<uint64_t>(removal.line));
        item.Add("text", removal.text);
        item.Add("ignored", !removal.reason.empty());
        if (!removal.reason.empty()) {
            item.Add("reason", removal.reason);
        }
        removals.Add(item);
    }
    object.Add("removals", removals);
    object.Add("taken", static_cast<uint64_t>(report.Count(EntryStatus::kTaken)));
    object.Add("skipped", static_cast<uint64_t>(report.Count(EntryStatus::kSkipped)));
    object.Add("neverInstalled", static_cast<uint64_t>(report.Count(EntryStatus::kNeverInstalled)));
    object.Add("ignoredRemovals", static_cast<uint64_t>(report.IgnoredRemovals()));
    object.Add("problems", static_cast<uint64_t>(report.Problems()));
    out << object.Text() << "\n";
}

int CheckManifest(const std::string& text, std::ostream& out) {
    ManifestReport report = ReadManifestAsLauncher(text);
    WriteReportText(report, out);
    // A manifest without a list returns 1, just as one with a single bad entry does, so the number
    // alone does not tell them apart.
    return static_cast<int>(report.Problems());
}
