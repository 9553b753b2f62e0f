#include "update/manifest/manifest_reader.h"

#include <cstring>
#include <optional>
#include <utility>

#include "crypto/release_crypto.h"
#include "util/base64.h"
#include "util/text_file_buffer.h"

namespace {

constexpr size_t kLongestMode = 4;  // "7777"
constexpr int kPermissionBits = 0777;
constexpr size_t kLongestSerial = 18;  // digits; any such number fits in 64 bits
constexpr size_t kLongestSize = 19;    // digits; any such number fits in 64 bits
const char kSignatureLineEnd[] = "\r\n";

// IsTokenBreak for every byte, looked up: the token walk visits every byte of every entry line.
struct TokenBreaks {
    bool of[256];
};

constexpr TokenBreaks MakeTokenBreaks() {
    TokenBreaks breaks{};
    for (int byte = 0; byte < 256; ++byte) {
        breaks.of[byte] = byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
    return breaks;
}

constexpr TokenBreaks kTokenBreaks = MakeTokenBreaks();

bool BreaksToken(char byte) {
    return kTokenBreaks.of[static_cast<unsigned char>(byte)];
}

// The next token of `rest`, which is advanced past it; empty when only token breaks are left.
std::string_view NextToken(std::string_view& rest) {
    size_t start = 0;
    while (start < rest.size() && BreaksToken(rest[start])) {
        ++start;
    }
    size_t end = start;
    while (end < rest.size() && !BreaksToken(rest[end])) {
        ++end;
    }
    const std::string_view token = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return token;
}

// The value of the first field called `name` among `fields`, the text after an entry's third token.
bool FindFieldAmong(std::string_view fields, std::string_view name, std::string_view& value) {
    // The size test comes first, so token[name.size()] is in bounds; the "=" test keeps "mode"
    // from matching "modes=7". "mode=" counts as found, with an empty value the caller has to
    // judge.
    for (std::string_view token = NextToken(fields); !token.empty(); token = NextToken(fields)) {
        if (token.size() > name.size() && token.compare(0, name.size(), name) == 0 &&
            token[name.size()] == '=') {
            value = token.substr(name.size() + 1);
            return true;
        }
    }
    return false;
}

// The text after the first three tokens of `line`; false when it has fewer.
bool FieldsOf(std::string_view line, std::string_view& fields) {
    fields = line;
    for (int skipped = 0; skipped < 3; ++skipped) {
        if (NextToken(fields).empty()) {
            return false;
        }
    }
    return true;
}

// A size field's value: 1 to kLongestSize decimal digits. True, with nothing set, when the field is
// absent.
bool ReadSizeField(std::string_view fields, std::string_view name, std::optional<uint64_t>& size) {
    std::string_view text;
    if (!FindFieldAmong(fields, name, text)) {
        return true;
    }
    // A malformed size makes ReadEntryLine refuse the whole entry, unlike a malformed mode, which
    // is ignored.
    if (text.empty() || text.size() > kLongestSize ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    size = std::stoull(std::string(text));
    return true;
}

int PermissionsAmong(std::string_view fields) {
    std::string_view value;
    if (!FindFieldAmong(fields, kModeField, value) || value.empty() || value.size() > kLongestMode ||
        value.find_first_not_of("01234567") != std::string::npos) {
        return kKeepPermissions;
    }
    return std::stoi(std::string(value), nullptr, 8) & kPermissionBits;
}

bool IsLineBreak(char byte) {
    return byte == '\r' || byte == '\n';
}

// The decimal number that is the whole of `digits`: no sign, no leading zero, not zero.
bool ParseSerial(const std::string& digits, uint64_t& serial) {
    // With no leading zero each number has one spelling, and the length limit keeps value * 10
    // below from overflowing.
    if (digits.empty() || digits.size() > kLongestSerial || digits[0] == '0') {
        return false;
    }
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    serial = value;
    return true;
}

// How many lines of the first `size` bytes of `text` begin with `directive` (0, 1, or 2 for more than
// one), with the rest of the first such line, up to its line break or `size`, in `value`.
int FindDirectiveLines(const std::string& text, size_t size, const char* directive, std::string& value) {
    const size_t directiveLength = std::strlen(directive);
    int found = 0;
    // `find` gives npos when nothing is left, which is never below `size`, so one test ends the
    // loop both there and at the bound. A match in mid-line is skipped and the search resumes one
    // byte on.
    for (size_t at = text.find(directive); at < size; at = text.find(directive, at + 1)) {
        if (at > 0 && !IsLineBreak(text[at - 1])) {
            continue;  // not at the start of a line
        }
        if (found > 0) {
            return 2;
        }
        size_t end = at + directiveLength;
        while (end < size && !IsLineBreak(text[end])) {
            ++end;
        }
        value = text.substr(at + directiveLength, end - at - directiveLength);
        found = 1;
    }
    return found;
}

ListLineKind KindOf(std::string_view line) {
    // Length is judged before content, so an overlong comment or removal line is passed over too,
    // and so is a line of exactly the capacity.
    if (line.size() >= kManifestLineCapacity) {
        return ListLineKind::kPassedOver;
    }
    if (!IsCommentLine(line)) {
        return ListLineKind::kEntry;
    }
    return IsRemovalLine(line) ? ListLineKind::kRemoval : ListLineKind::kComment;
}

}  // namespace

bool IsAcceptedManifest(const std::string& text, LeadByteRule rule) {
    // A marker at position 0 is not enough: something must stand before it.
    return !text.empty() && FindText(text, kPageEndMarker, rule) > 0;
}

bool IsZipDownload(const std::string& url, LeadByteRule rule) {
    return FindText(url, ".zip", rule) >= 0 || FindText(url, "k4m", rule) >= 0;
}

bool IsTokenBreak(char byte) {
    return BreaksToken(byte);
}

bool IsCommentLine(std::string_view line) {
    return line.size() >= 2 && line[0] == '/' && line[1] == '/';
}

EntryLineFault ReadEntryLine(std::string_view line, UpdateEntry& entry) {
    // The line is walked once: every start reads every entry, and its fields are looked for in what
    // follows the three tokens only.
    std::string_view fields = line;
    const std::string_view digest = NextToken(fields);
    const std::string_view path = NextToken(fields);
    const std::string_view url = NextToken(fields);
    if (url.empty()) {
        return EntryLineFault::kTooFewTokens;
    }
    if (digest.size() >= kDigestTextCapacity) {
        return EntryLineFault::kDigestTooLong;
    }
    if (path.size() >= kRelativePathCapacity) {
        return EntryLineFault::kPathTooLong;
    }
    if (url.size() >= kUrlCapacity) {
        return EntryLineFault::kUrlTooLong;
    }
    std::optional<uint64_t> fileSize;
    std::optional<uint64_t> archiveSize;
    if (!ReadSizeField(fields, kFileSizeField, fileSize) ||
        !ReadSizeField(fields, kArchiveSizeField, archiveSize)) {
        return EntryLineFault::kBadSize;
    }
    // Every field assigned in place: an entry read line after line keeps its strings' room.
    std::string_view strongDigest;
    std::string_view deltaDigest;
    FindFieldAmong(fields, kSha256Field, strongDigest);
    FindFieldAmong(fields, kDeltaField, deltaDigest);
    entry.expectedDigest.assign(digest);
    entry.relativePath.assign(path);
    entry.url.assign(url);
    entry.strongDigest.assign(strongDigest);
    entry.deltaDigest.assign(deltaDigest);
    entry.permissions = PermissionsAmong(fields);
    entry.fileSize = fileSize;
    entry.archiveSize = archiveSize;
    return EntryLineFault::kNone;
}

bool ParseEntryLine(std::string_view line, UpdateEntry& entry) {
    return ReadEntryLine(line, entry) == EntryLineFault::kNone;
}

bool FindEntryField(std::string_view line, std::string_view name, std::string& value) {
    std::string_view fields;
    std::string_view found;
    // The first three tokens are never searched, so a path spelled "mode=755" is not taken for a
    // field.
    if (!FieldsOf(line, fields) || !FindFieldAmong(fields, name, found)) {
        return false;
    }
    value.assign(found);
    return true;
}

int PublishedPermissions(std::string_view line) {
    std::string_view fields;
    return FieldsOf(line, fields) ? PermissionsAmong(fields) : kKeepPermissions;
}

bool IsSha256Text(std::string_view text) {
    return text.size() == kSha256TextLength &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool IsRemovalLine(std::string_view line) {
    const size_t length = std::strlen(kRemovalDirective);
    // On a line shorter than the directive the comparison fails, so line[length] is read only
    // where it exists. The token break keeps a longer word that begins with the directive from
    // counting.
    return line.compare(0, length, kRemovalDirective) == 0 &&
           (line.size() == length || IsTokenBreak(line[length]));
}

RemovalLineFault ReadRemovalLine(std::string_view line, RemovalLine& removal) {
    if (!IsRemovalLine(line)) {
        return RemovalLineFault::kNotARemoval;
    }
    std::string_view rest = line.substr(std::strlen(kRemovalDirective));
    const std::string_view digest = NextToken(rest);
    const std::string_view path = NextToken(rest);
    // A missing digest shifts the path into its place and leaves `path` empty, so one test covers
    // both. Text after the path is ignored.
    if (path.empty()) {
        return RemovalLineFault::kTooFewTokens;
    }
    if (digest.size() >= kDigestTextCapacity) {
        return RemovalLineFault::kDigestTooLong;
    }
    if (path.size() >= kRelativePathCapacity) {
        return RemovalLineFault::kPathTooLong;
    }
    removal.digest.assign(digest);
    removal.path.assign(path);
    return RemovalLineFault::kNone;
}

bool ManifestList::Enter() {
    // Starting over from the top lets the list be walked again; without the reset a finished walk
    // would make Next fail at once.
    m_ended = false;
    m_text.Rewind();
    char line[kManifestLineCapacity];
    return m_text.SeekLine(kListBeginMarker, line, sizeof line) == 0;
}

bool ManifestList::Next(ListLine& line) {
    std::string_view text;
    // `m_ended` is asked first, so calls after the end marker read no further into the text.
    // Running out of lines before the marker gives false as well.
    if (m_ended || m_text.NextLine(text) != 0) {
        return false;
    }
    if (text == kListEndMarker) {
        m_ended = true;
        return false;
    }
    line.text = text;
    line.number = m_text.LineNumber();
    line.kind = KindOf(text);
    return true;
}

size_t ManifestList::LineNumber() const {
    return m_text.LineNumber();
}

bool SplitSignature(const std::string& text, size_t& signedSize, std::string& signature) {
    const size_t endLength = std::strlen(kSignatureLineEnd);
    // The text has to end with the signature line's own "\r\n"; with one blank line more, the line
    // found below is empty and refused.
    if (text.size() < endLength || text.compare(text.size() - endLength, endLength, kSignatureLineEnd) != 0) {
        return false;
    }
    const size_t lineEnd = text.size() - endLength;
    size_t lineStart = lineEnd;
    while (lineStart > 0 && !IsLineBreak(text[lineStart - 1])) {
        --lineStart;
    }
    // The signed part ends with a line break, so the signature line cannot join a signed line.
    if (lineStart == 0) {
        return false;
    }
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    const size_t directiveLength = std::strlen(kSignatureDirective);
    std::string decoded;
    if (line.compare(0, directiveLength, kSignatureDirective) != 0 ||
        !DecodeBase64(line.substr(directiveLength), decoded) || decoded.size() != kEd25519SignatureSize) {
        return false;
    }
    // The signed part includes the line break before the signature line: with "ab\r\n" ahead of
    // it, signedSize is 4. The signature is only decoded and measured here, not verified.
    signedSize = lineStart;
    signature = std::move(decoded);
    return true;
}

bool FindReleaseSerial(const std::string& text, size_t size, uint64_t& serial) {
    std::string digits;
    uint64_t value = 0;
    if (FindDirectiveLines(text, size, kSerialDirective, digits) != 1 || !ParseSerial(digits, value)) {
        return false;
    }
    serial = value;
    return true;
}

bool IsAppId(std::string_view id) {
    // No space, separator or line break can pass, so AppIdLine stays one line.
    return !id.empty() && id.size() <= kLongestAppId &&
           id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
               std::string_view::npos;
}

AppIdFinding FindAppId(const std::string& text, size_t size, std::string& id) {
    std::string value;
    switch (FindDirectiveLines(text, size, kAppIdDirective, value)) {
        case 0:
            return AppIdFinding::kAbsent;
        case 1:
            // An empty value lands in kMalformed, not kAbsent: the directive is there.
            if (IsAppId(value)) {
                id = std::move(value);
                return AppIdFinding::kNamed;
            }
            return AppIdFinding::kMalformed;
        default:
            return AppIdFinding::kMalformed;  // two lines could name two applications
    }
}

std::string SerialLine(uint64_t serial) {
    // FindReleaseSerial reads this back for 1 to 18 digits; zero or a longer number would be
    // written but refused on reading. The line break is the caller's to add.
    return kSerialDirective + std::to_string(serial);
}

std::string AppIdLine(const std::string& id) {
    return kAppIdDirective + id;
}

std::string SignatureLine(const std::string& signature) {
    // Takes the raw signature bytes. SplitSignature accepts the line only when it is the last,
    // follows a line break and ends with "\r\n", which is not added here.
    return kSignatureDirective + EncodeBase64(signature);
}
