/*
 * Matches by recursion, trying a star at every length it may take, on either the base name or the
 * whole path.
 */
#include "site/glob_match.h"

namespace {

bool Match(const char* pattern, const char* text) {
    while (*pattern != '\0') {
        if (pattern[0] == '*') {
            bool crossesDirectories = pattern[1] == '*';
            const char* rest = pattern + (crossesDirectories ? 2 : 1);
            // Starts at `text` itself, so a star may match nothing: "*.txt" on "a.txt" fails from
            // "a" and succeeds from ".txt".
            for (const char* from = text;; ++from) {
                if (Match(rest, from)) {
                    return true;
                }
                if (*from == '\0' || (*from == '/' && !crossesDirectories)) {
                    return false;
                }
            }
        }
        if (*text == '\0') {
            return false;
        }
        if (pattern[0] == '?' ? *text == '/' : *pattern != *text) {
            return false;
        }
        ++pattern;
        ++text;
    }
    return *text == '\0';
}

}  // namespace

bool GlobMatches(const std::string& pattern, const std::string& relativePath) {
    if (pattern.find('/') != std::string::npos) {
        return Match(pattern.c_str(), relativePath.c_str());
    }
    size_t slash = relativePath.rfind('/');
    std::string baseName = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    return Match(pattern.c_str(), baseName.c_str());
}
