/*
 * Reads a manifest line as tokens between white space: digest, path and URL, then optional
 * name=value fields. ParseEntryLine takes the first three and has FindEntryField walk the line
 * again for the SHA-256. Both rely on NextToken advancing their cursor and on a terminating null.
 */
#include "update/update_entry.h"

#include <utility>

#include "update/signed_manifest.h"

namespace {

// The white space that separates tokens in the C locale.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next token from `cursor` on, which is advanced past it; false when only white space is left.
bool NextToken(const char*& cursor, std::string& token) {
    while (*cursor != '\0' && IsSeparator(*cursor)) {
        ++cursor;
    }
    const char* start = cursor;
    while (*cursor != '\0' && !IsSeparator(*cursor)) {
        ++cursor;
    }
    token.assign(start, cursor);
    return !token.empty();
}

}  // namespace

bool ParseEntryLine(const char* line, UpdateEntry& entry) {
    UpdateEntry parsed;
    const char* cursor = line;
    if (!NextToken(cursor, parsed.expectedDigest) || !NextToken(cursor, parsed.relativePath) ||
        !NextToken(cursor, parsed.url)) {
        return false;
    }
    // A text as long as its capacity is already refused.
    if (parsed.expectedDigest.size() >= kDigestTextCapacity ||
        parsed.relativePath.size() >= kRelativePathCapacity || parsed.url.size() >= kUrlCapacity) {
        return false;
    }
    // The result is ignored because the field is optional; a miss leaves strongDigest untouched.
    FindEntryField(line, kSha256Field, parsed.strongDigest);
    entry = std::move(parsed);
    return true;
}

bool FindEntryField(const char* line, const std::string& name, std::string& value) {
    const char* cursor = line;
    std::string token;
    for (int skipped = 0; skipped < 3; ++skipped) {
        if (!NextToken(cursor, token)) {
            return false;
        }
    }
    while (NextToken(cursor, token)) {
        // The longer size guarantees a character after the name. For name "k", "k=ab" gives "ab",
        // while "kk=ab" is passed over.
        if (token.size() > name.size() && token.compare(0, name.size(), name) == 0 &&
            token[name.size()] == '=') {
            value = token.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}
