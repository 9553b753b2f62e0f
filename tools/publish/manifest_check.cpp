/*
 * Replays the launcher's reading of a manifest and reports what becomes of its lines.
 * CheckManifest looks for the end marker, has SplitLines cut the text into numbered lines, seeks
 * the list start and puts the lines after it through the removal, comment, list end and entry
 * tests, in that order. JudgeEntryLine judges the entries, and the counters of problems add up to
 * the result.
 */
#include "manifest_check.h"

#include <cstring>
#include <vector>

#include "launcher_rules.h"

namespace {

// Carries its number along because blank lines are dropped, so an index into the list does not
// give the line in the file.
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
        // The run is empty only when the text opens with a line break.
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

// Folds only `line`, so `prefix` must be in capitals; a lowercase letter in it would never match.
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

}  // namespace

int CheckManifest(const std::string& text, std::ostream& out) {
    // Only the marker's presence and position matter here; the list is then sought in the whole
    // text.
    size_t marker = text.find("[HTML_END]");
    if (marker == std::string::npos || marker == 0) {
        out << "not accepted: the launcher needs \"[HTML_END]\" after the first character; it keeps its "
               "files "
               "as they are\n";
        return 1;
    }
    std::vector<TextLine> lines = SplitLines(text);
    size_t index = 0;
    // The launcher's line buffer holds 255 bytes: a longer line is passed over even here.
    while (index < lines.size() && !(lines[index].text.size() <= kLongestLine &&
                                     StartsWithFolded(lines[index].text, "[FILE_LIST_BEGIN]"))) {
        ++index;
    }
    if (index == lines.size()) {
        out << "no line begins with \"[FILE_LIST_BEGIN]\": the launcher refreshes nothing\n";
        return 1;
    }
    out << "line " << lines[index].number << ": list start\n";

    size_t taken = 0;
    size_t skipped = 0;
    size_t unusable = 0;
    size_t removals = 0;
    size_t ignoredRemovals = 0;
    bool ended = false;
    for (++index; index < lines.size(); ++index) {
        const TextLine& line = lines[index];
        // Tested before comments, since a removal line beginning with "//" would otherwise be
        // dropped unseen.
        if (IsRemovalLine(line.text)) {
            ++removals;
            std::string refusal = RemovalLineRefusal(line.text);
            if (refusal.empty()) {
                out << "line " << line.number << ": remove "
                    << line.text.substr(std::strlen(kRemovalDirective) + 1) << "\n";
            } else {
                ++ignoredRemovals;
                out << "line " << line.number << ": IGNORED (" << refusal << "): " << line.text << "\n";
            }
        }
        if (line.text.compare(0, 2, "//") == 0) {
            continue;
        }
        // Exact and case-sensitive, unlike the list start: with a trailing space the line is
        // judged as an entry and skipped for having fewer than 3 tokens.
        if (line.text == "[FILE_LIST_END]") {
            out << "line " << line.number << ": list end\n";
            ended = true;
            break;
        }
        EntryVerdict verdict = JudgeEntryLine(line.text);
        out << "line " << line.number << ": ";
        if (!verdict.skipReason.empty()) {
            ++skipped;
            out << "SKIPPED (" << verdict.skipReason << "): " << line.text << "\n";
            continue;
        }
        const std::string& url = verdict.tokens[2];
        out << (IsZipUrl(url) ? "zip   " : "plain ") << verdict.tokens[0] << " " << verdict.tokens[1] << " "
            << url << "\n";
        // Such an entry is listed like a taken one but counted as a problem.
        if (!verdict.warning.empty()) {
            ++unusable;
            out << "    NEVER INSTALLED: " << verdict.warning << "\n";
        } else {
            ++taken;
        }
    }
    if (!ended) {
        out << "no \"[FILE_LIST_END]\" line: the list runs to the end of the text\n";
    }
    out << taken << " entries taken, " << skipped << " skipped, " << unusable << " never installed\n";
    if (removals > 0) {
        out << removals << " removal lines, " << ignoredRemovals << " ignored\n";
    }
    // A missing list end is reported above but does not count here.
    return static_cast<int>(skipped + unusable + ignoredRemovals);
}
