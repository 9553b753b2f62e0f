/*
 * Decides whether the launcher would take a manifest entry line and puts the objection into words.
 * JudgeEntryLine drives the rest: it tests the line's length, cuts the line with SplitTokens, then
 * tests the token lengths, the path and last the digest; the first test to fail supplies the
 * reason. Nothing is kept between calls, and an empty reason means no objection.
 */
#include "launcher_rules.h"

bool IsBlank(unsigned char byte) {
    // The C locale's white space: what a "%s" scan stops at.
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

bool IsZipUrl(const std::string& url) {
    return url.find(".zip") != std::string::npos || url.find("k4m") != std::string::npos;
}

std::string PathRefusal(const std::string& path) {
    if (path.empty()) {
        return "empty path";
    }
    if (path[0] == '/' || path[0] == '\\') {
        return "absolute path";
    }
    if (path.size() >= 2 && path[1] == ':') {
        return "path names a drive";
    }
    // Walks the components between separators, so "a/../b" is refused at its second component
    // while "a..b" passes. The loop admits start == path.size(), the empty component after a
    // trailing separator; compare would throw for a start beyond that.
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (path.compare(start, end - start, "..") == 0) {
            return "path has a \"..\" component";
        }
        start = end + 1;
    }
    return std::string();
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
    // Stops at `most` tokens, so whatever follows them is not judged and counts only toward the
    // line's length.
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

}  // namespace

EntryVerdict JudgeEntryLine(const std::string& line) {
    EntryVerdict verdict;
    if (line.size() > kLineCapacity) {
        verdict.skipReason = "line longer than " + std::to_string(kLineCapacity) + " bytes";
        return verdict;
    }
    verdict.tokens = SplitTokens(line, 3);
    if (verdict.tokens.size() < 3) {
        verdict.skipReason = "fewer than 3 tokens";
        return verdict;
    }
    const std::string& digest = verdict.tokens[0];
    const std::string& path = verdict.tokens[1];
    const std::string& url = verdict.tokens[2];
    // Capacities are inclusive: a digest of 51 bytes goes on to the next test, one of 52 skips the
    // line.
    if (digest.size() > kDigestCapacity) {
        verdict.skipReason = "digest longer than " + std::to_string(kDigestCapacity) + " bytes";
    } else if (path.size() > kPathCapacity) {
        verdict.skipReason = "path longer than " + std::to_string(kPathCapacity) + " bytes";
    } else if (url.size() > kUrlCapacity) {
        verdict.skipReason = "URL longer than " + std::to_string(kUrlCapacity) + " bytes";
    } else {
        verdict.skipReason = PathRefusal(path);
    }
    // Only a line that is otherwise taken gets the warning, so skipReason and warning are never
    // both set. A 40-character digest fits the capacity of 51 and ends up here.
    if (verdict.skipReason.empty() && !IsDigestText(digest)) {
        verdict.warning = "digest is not 32 lowercase hex digits: downloaded on every run, never installed";
    }
    return verdict;
}
