#include "update/manifest/update_entry.h"

#include <utility>

#include "update/manifest/signed_manifest.h"

namespace {

// The white space that separates tokens in the C locale.
bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next token from `cursor` on, as the bytes from `start` to the advanced `cursor`; false when only
// white space is left.
bool SkipToken(const char*& cursor, const char*& start) {
    while (*cursor != '\0' && IsSeparator(*cursor)) {
        ++cursor;
    }
    start = cursor;
    while (*cursor != '\0' && !IsSeparator(*cursor)) {
        ++cursor;
    }
    return cursor != start;
}

// As SkipToken, with the token copied into `token`.
bool NextToken(const char*& cursor, std::string& token) {
    const char* start = nullptr;
    const bool found = SkipToken(cursor, start);
    token.assign(start, cursor);
    return found;
}

// A size field's value: 1 to 19 decimal digits, so that it fits 64 bits. True, with nothing set, when
// the field is absent.
bool ReadSizeField(const char* line, const char* name, std::optional<uint64_t>& size) {
    std::string text;
    if (!FindEntryField(line, name, text)) {
        return true;
    }
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    size = std::stoull(text);
    return true;
}

}  // namespace

const char kFileSizeField[] = "size";
const char kArchiveSizeField[] = "zsize";

std::optional<uint64_t> PayloadSize(const UpdateEntry& entry, bool zip) {
    return zip ? entry.archiveSize : entry.fileSize;
}

bool ParseEntryLine(const char* line, UpdateEntry& entry) {
    UpdateEntry parsed;
    const char* cursor = line;
    if (!NextToken(cursor, parsed.expectedDigest) || !NextToken(cursor, parsed.relativePath) ||
        !NextToken(cursor, parsed.url)) {
        return false;
    }
    if (parsed.expectedDigest.size() >= kDigestTextCapacity ||
        parsed.relativePath.size() >= kRelativePathCapacity || parsed.url.size() >= kUrlCapacity) {
        return false;
    }
    // A size the launcher cannot read would leave the download unbounded: the line is not guessed at.
    if (!ReadSizeField(line, kFileSizeField, parsed.fileSize) ||
        !ReadSizeField(line, kArchiveSizeField, parsed.archiveSize)) {
        return false;
    }
    FindEntryField(line, kSha256Field, parsed.strongDigest);
    entry = std::move(parsed);
    return true;
}

bool FindEntryField(const char* line, const std::string& name, std::string& value) {
    // Looked at where they stand: every entry is searched for its fields, and a SHA-256 field is too
    // long to be copied without an allocation.
    const char* cursor = line;
    const char* start = nullptr;
    for (int skipped = 0; skipped < 3; ++skipped) {
        if (!SkipToken(cursor, start)) {
            return false;
        }
    }
    while (SkipToken(cursor, start)) {
        const size_t length = static_cast<size_t>(cursor - start);
        if (length > name.size() && name.compare(0, name.size(), start, name.size()) == 0 &&
            start[name.size()] == '=') {
            value.assign(start + name.size() + 1, cursor);
            return true;
        }
    }
    return false;
}
