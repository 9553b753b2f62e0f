#include "site/launcher_rules.h"

#include <cstring>

#include "update/state/launcher_files.h"
#include "update/manifest/manifest_path.h"

bool IsBlank(unsigned char byte) {
    // The C locale's white space: what ends a token of an entry line.
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

bool ContainsBlank(const std::string& text) {
    for (unsigned char byte : text) {
        if (IsBlank(byte)) {
            return true;
        }
    }
    return false;
}

// The file refresh makes the same test; it is repeated here because linking the refresh would pull its
// network and install layers into the tool.
bool IsZipUrl(const std::string& url) {
    return url.find(".zip") != std::string::npos || url.find("k4m") != std::string::npos;
}

std::string PathRefusal(const std::string& path) {
    if (IsConfinedRelativePath(path)) {
        return IsLauncherOwnedPath(path)
                   ? "path names the launcher's own files (data/ and its working names, "
                     "or a staging name)"
                   : std::string();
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

std::vector<std::string> SplitTokens(const std::string& line, size_t most) {
    std::vector<std::string> tokens;
    size_t at = 0;
    while (tokens.size() < most) {
        while (at < line.size() && IsBlank(static_cast<unsigned char>(line[at]))) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        size_t end = at;
        while (end < line.size() && !IsBlank(static_cast<unsigned char>(line[end]))) {
            ++end;
        }
        tokens.push_back(line.substr(at, end - at));
        at = end;
    }
    return tokens;
}

// Why the launcher's parser turned the line down.
std::string WhyNotParsed(const std::vector<std::string>& tokens) {
    if (tokens.size() < 3) {
        return "fewer than 3 tokens";
    }
    if (tokens[0].size() > kLongestDigest) {
        return "digest longer than " + std::to_string(kLongestDigest) + " bytes";
    }
    if (tokens[1].size() > kLongestPath) {
        return "path longer than " + std::to_string(kLongestPath) + " bytes";
    }
    return "URL longer than " + std::to_string(kLongestUrl) + " bytes";
}

}  // namespace

EntryVerdict JudgeEntryLine(const std::string& line) {
    EntryVerdict verdict;
    if (line.size() > kLongestLine) {
        verdict.skipReason = "line longer than " + std::to_string(kLongestLine) + " bytes";
        return verdict;
    }
    UpdateEntry entry;
    if (!ParseEntryLine(line.c_str(), entry)) {
        verdict.tokens = SplitTokens(line, 3);
        verdict.skipReason = WhyNotParsed(verdict.tokens);
        return verdict;
    }
    verdict.tokens = {entry.expectedDigest, entry.relativePath, entry.url};
    verdict.skipReason = PathRefusal(entry.relativePath);
    if (verdict.skipReason.empty() && !IsDigestText(entry.expectedDigest)) {
        verdict.warning = "digest is not 32 lowercase hex digits: downloaded on every run, never installed";
    }
    return verdict;
}

bool IsRemovalLine(const std::string& line) {
    const size_t length = std::strlen(kRemovalDirective);
    return line.compare(0, length, kRemovalDirective) == 0 &&
           (line.size() == length || IsBlank(static_cast<unsigned char>(line[length])));
}

std::string RemovalLineRefusal(const std::string& line) {
    if (line.size() > kLongestLine) {
        return "line longer than " + std::to_string(kLongestLine) + " bytes";
    }
    std::vector<std::string> tokens = SplitTokens(line, 3);
    if (tokens.size() < 3) {
        return "no digest and path";
    }
    if (!IsDigestText(tokens[1])) {
        return "digest is not 32 lowercase hex digits: no file can match it";
    }
    if (tokens[2].size() > kLongestPath) {
        return "path longer than " + std::to_string(kLongestPath) + " bytes";
    }
    return PathRefusal(tokens[2]);
}
