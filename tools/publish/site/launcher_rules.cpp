/*
 * Puts the launcher's parse results and path checks into words, where an empty string means no
 * objection. Entry and removal lines both pass a length test and the launcher's parser before
 * their parts are judged, and both hand the path to PathRefusal. They differ over a bad digest: an
 * entry with one is still taken, so it gets a warning, while a removal line with one is refused.
 */
#include "site/launcher_rules.h"

#include "site/site_url.h"
#include "update/manifest/manifest_path.h"
#include "update/state/launcher_files.h"

bool ContainsBlank(const std::string& text) {
    for (char byte : text) {
        if (IsTokenBreak(byte)) {
            return true;
        }
    }
    return false;
}

std::string WindowsNameFaultText(WindowsNameFault fault) {
    switch (fault) {
        // Leaves the switch for the empty string at the end, which PathRefusal passes on as no
        // objection.
        case WindowsNameFault::kNone:
            break;
        case WindowsNameFault::kDeviceName:
            return "name is a device name on Windows (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, "
                   "with any extension)";
        case WindowsNameFault::kTrailingDotOrSpace:
            return "name ends with a dot or a space, which Windows drops";
        case WindowsNameFault::kColon:
            return "name contains a colon, which names a drive or a stream on Windows";
        case WindowsNameFault::kReservedCharacter:
            return "name contains one of < > \" | ? *, which Windows does not allow in a name";
        case WindowsNameFault::kControlCharacter:
            return "name contains a control character, which Windows does not allow in a name";
        case WindowsNameFault::kShortNameShape:
            return "name has the shape of a Windows short name (\"~\" and digits), which may name another "
                   "file";
    }
    return std::string();
}

std::string PathRefusal(const std::string& path) {
    // The launcher's own check decides; the tests after this block only choose the words for a
    // path it has already refused.
    if (IsConfinedRelativePath(path)) {
        if (IsLauncherOwnedPath(path)) {
            return "path names the launcher's own files (data/ and its working names, a staging name, or a "
                   "library the launcher loads)";
        }
        // A confined path may still hold a name Windows cannot keep, so this can be a refusal too.
        // Only kNone lets the path through.
        return WindowsNameFaultText(FaultOfPath(path));
    }
    if (path.empty()) {
        return "empty path";
    }
    if (path[0] == '/' || path[0] == '\\') {
        return "absolute path";
    }
    if (path.size() >= 2 && path[1] == ':') {
        return "path names a drive";
    }
    // The answer for every refusal that the tests above did not name, so a new kind of refusal
    // needs its own test before this line.
    return "path has a \"..\" component (or a name Windows reads as one)";
}

bool IsDigestText(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

namespace {

// Why the launcher's parser turned the line down.
std::string WhyNotParsed(EntryLineFault fault) {
    // Each fault needs a text of its own here. One that fell through would leave skipReason empty
    // on a verdict without tokens, and JudgeLine in manifest_check.cpp reads the three tokens
    // whenever skipReason is empty.
    switch (fault) {
        case EntryLineFault::kNone:
            break;
        case EntryLineFault::kTooFewTokens:
            return "fewer than 3 tokens";
        case EntryLineFault::kDigestTooLong:
            return "digest longer than " + std::to_string(kLongestDigest) + " bytes";
        case EntryLineFault::kPathTooLong:
            return "path longer than " + std::to_string(kLongestPath) + " bytes";
        case EntryLineFault::kUrlTooLong:
            return "URL longer than " + std::to_string(kLongestUrl) + " bytes";
        case EntryLineFault::kBadSize:
            return std::string("a ") + kFileSizeField + " or " + kArchiveSizeField +
                   " field is not 1 to 19 decimal digits";
    }
    return std::string();
}

}  // namespace

EntryVerdict JudgeEntryLine(const std::string& line) {
    EntryVerdict verdict;
    // The faults handled in WhyNotParsed cover single parts of the line, so its whole length is
    // judged here. A line of exactly kLongestLine bytes passes.
    if (line.size() > kLongestLine) {
        verdict.skipReason = "line longer than " + std::to_string(kLongestLine) + " bytes";
        return verdict;
    }
    UpdateEntry entry;
    const EntryLineFault fault = ReadEntryLine(line, entry);
    if (fault != EntryLineFault::kNone) {
        verdict.skipReason = WhyNotParsed(fault);
        return verdict;
    }
    // Set before the path is judged, so a line skipped for its path still carries its tokens,
    // while one that is too long or does not parse has none.
    verdict.tokens = {entry.expectedDigest, entry.relativePath, entry.url};
    verdict.skipReason = PathRefusal(entry.relativePath);
    if (!verdict.skipReason.empty()) {
        return verdict;
    }
    // From here on the line counts as taken, so a fault becomes a warning. Only one is given: with
    // a bad digest the URL is not looked at.
    if (!IsDigestText(entry.expectedDigest)) {
        verdict.warning = "digest is not 32 lowercase hex digits: downloaded on every run, never installed";
    } else {
        std::string urlProblem = DownloadUrlProblem(entry.url);
        if (!urlProblem.empty()) {
            verdict.warning = urlProblem + ": the download fails on every run";
        }
    }
    return verdict;
}

std::string RemovalLineRefusal(const std::string& line) {
    if (line.size() > kLongestLine) {
        return "line longer than " + std::to_string(kLongestLine) + " bytes";
    }
    RemovalLine removal;
    switch (ReadRemovalLine(line, removal)) {
        case RemovalLineFault::kNone:
            break;
        case RemovalLineFault::kNotARemoval:
            return "not a removal line";
        case RemovalLineFault::kTooFewTokens:
            return "no digest and path";
        case RemovalLineFault::kDigestTooLong:
            // A digest over the parser's limit gets the same words as one that parses but fails
            // IsDigestText below.
            return "digest is not 32 lowercase hex digits: no file can match it";
        case RemovalLineFault::kPathTooLong:
            return "path longer than " + std::to_string(kLongestPath) + " bytes";
    }
    if (!IsDigestText(removal.digest)) {
        return "digest is not 32 lowercase hex digits: no file can match it";
    }
    return PathRefusal(removal.path);
}
