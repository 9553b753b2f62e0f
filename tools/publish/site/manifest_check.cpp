#include "site/manifest_check.h"

#include <cstring>

#include "cli/json_text.h"
#include "site/launcher_rules.h"

namespace {

struct TextLine {
    std::string text;
    size_t number = 0;  // 1-based, counting every line break of the file
};

// The launcher treats any run of CR and LF as one separator, so blank lines never reach it.
std::vector<TextLine> SplitLines(const std::string& text) {
    std::vector<TextLine> lines;
    size_t number = 1;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > at) {
            lines.push_back({text.substr(at, end - at), number});
        }
        at = end;
        while (at < text.size() && (text[at] == '\r' || text[at] == '\n')) {
            // CR LF is one line break; a lone CR or LF is one as well.
            if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
            ++at;
            ++number;
        }
    }
    return lines;
}

bool StartsWithFolded(const std::string& line, const std::string& prefix) {
    if (line.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = line[i];
        char b = prefix[i];
        if (a >= 'a' && a <= 'z') {
            a = static_cast<char>(a - 'a' + 'A');
        }
        if (a != b) {
            return false;
        }
    }
    return true;
}

CheckedEntry JudgeLine(const TextLine& line) {
    CheckedEntry entry;
    entry.line = line.number;
    entry.text = line.text;
    EntryVerdict verdict = JudgeEntryLine(line.text);
    if (!verdict.skipReason.empty()) {
        entry.status = EntryStatus::kSkipped;
        entry.reason = verdict.skipReason;
        return entry;
    }
    entry.digest = verdict.tokens[0];
    entry.path = verdict.tokens[1];
    entry.url = verdict.tokens[2];
    entry.zip = IsZipUrl(entry.url);
    if (!verdict.warning.empty()) {
        entry.status = EntryStatus::kNeverInstalled;
        entry.reason = verdict.warning;
    }
    return entry;
}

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
        count += removal.reason.empty() ? 0 : 1;
    }
    return count;
}

size_t ManifestReport::Problems() const {
    if (!accepted || !listFound) {
        return 1;
    }
    return entries.size() - Count(EntryStatus::kTaken) + IgnoredRemovals();
}

ManifestReport ReadManifestAsLauncher(const std::string& text) {
    ManifestReport report;
    size_t marker = text.find("[HTML_END]");
    report.accepted = marker != std::string::npos && marker != 0;
    if (!report.accepted) {
        return report;
    }
    std::vector<TextLine> lines = SplitLines(text);
    size_t index = 0;
    // The launcher's line buffer holds 255 bytes: a longer line is passed over even here.
    while (index < lines.size() && !(lines[index].text.size() <= kLongestLine &&
                                     StartsWithFolded(lines[index].text, "[FILE_LIST_BEGIN]"))) {
        ++index;
    }
    if (index == lines.size()) {
        return report;
    }
    report.listFound = true;
    report.listLine = lines[index].number;
    for (++index; index < lines.size(); ++index) {
        const TextLine& line = lines[index];
        if (IsRemovalLine(line.text)) {
            report.removals.push_back({line.number, line.text, RemovalLineRefusal(line.text)});
        }
        if (line.text.compare(0, 2, "//") == 0) {
            continue;
        }
        if (line.text == "[FILE_LIST_END]") {
            report.listEnded = true;
            report.endLine = line.number;
            break;
        }
        report.entries.push_back(JudgeLine(line));
    }
    return report;
}

void WriteReportText(const ManifestReport& report, std::ostream& out) {
    if (!report.accepted) {
        out << "not accepted: the launcher needs \"[HTML_END]\" after the first character; it keeps its "
               "files as they are\n";
        return;
    }
    if (!report.listFound) {
        out << "no line begins with \"[FILE_LIST_BEGIN]\": the launcher refreshes nothing\n";
        return;
    }
    out << "line " << report.listLine << ": list start\n";
    auto removal = report.removals.begin();
    // Removal lines are told in their place among the entries.
    const auto removalsBefore = [&](size_t line) {
        for (; removal != report.removals.end() && removal->line < line; ++removal) {
            if (removal->reason.empty()) {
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
    removalsBefore(report.listEnded ? report.endLine : static_cast<size_t>(-1));
    if (report.listEnded) {
        out << "line " << report.endLine << ": list end\n";
    } else {
        out << "no \"[FILE_LIST_END]\" line: the list runs to the end of the text\n";
    }
    out << report.Count(EntryStatus::kTaken) << " entries taken, " << report.Count(EntryStatus::kSkipped)
        << " skipped, " << report.Count(EntryStatus::kNeverInstalled) << " never installed\n";
    if (!report.removals.empty()) {
        out << report.removals.size() << " removal lines, " << report.IgnoredRemovals() << " ignored\n";
    }
}

void WriteReportJson(const ManifestReport& report, std::ostream& out) {
    JsonObject object;
    object.Add("command", "check");
    object.Add("accepted", report.accepted);
    object.Add("listFound", report.listFound);
    object.Add("listEnded", report.listEnded);
    JsonArray entries;
    for (const CheckedEntry& entry : report.entries) {
        JsonObject item;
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
    return static_cast<int>(report.Problems());
}
