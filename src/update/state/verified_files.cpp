#include "update/state/verified_files.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <type_traits>

#include "platform/file_tree.h"
#include "update/state/launcher_files.h"
#include "update/state/working_files.h"
#include "util/paths.h"

namespace {

const char kFirstLine[] = "lorvane verified files 1";
const char kDirectoryKey[] = "directory ";
const char kStartKey[] = "start ";
const char kEndKey[] = "end ";
const char kNoDigest[] = "-";
// Two digests (32 and "-"), five one-digit numbers, a one-byte path, the spaces and the LF.
constexpr size_t kShortestFileLine = 32 + 1 + 5 + 1 + 7 + 1;

std::string RecordPath(const std::string& baseDir) {
    return baseDir + kDataDirectoryName + kPathSeparator + kVerifiedFilesName;
}

// Reads `text` line by line; a last line without its LF is no line: the file was cut short.
class LineReader {
  public:
    // Only a view is kept, so `text` must outlive the reader and every line taken from it.
    explicit LineReader(const std::string& text) : m_text(text) {}
    bool Next(std::string_view& line) {
        const size_t end = m_text.find('\n', m_position);
        if (end == std::string_view::npos) {
            return false;
        }
        line = m_text.substr(m_position, end - m_position);
        m_position = end + 1;
        return true;
    }
    bool AtEnd() const { return m_position == m_text.size(); }

  private:
    std::string_view m_text;
    size_t m_position = 0;
};

bool StartsWith(std::string_view text, std::string_view prefix, std::string_view& rest) {
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    rest = text.substr(prefix.size());
    return true;
}

// The next space-ended field of `line` from `position`; false when there is no space after it.
bool NextField(std::string_view line, size_t& position, std::string_view& field) {
    const size_t space = line.find(' ', position);
    // The second test refuses an empty field, as two spaces in a row would give.
    if (space == std::string_view::npos || space == position) {
        return false;
    }
    field = line.substr(position, space - position);
    position = space + 1;
    return true;
}

// A number that is all of `text`, in decimal as the writer writes it.
template <typename Number>
bool ReadNumber(std::string_view text, Number& number) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    // Without the pointer test "12x" would pass as 12. A number too large for its type fails
    // through `ec`.
    return result.ec == std::errc() && result.ptr == end;
}

// The same for the numbers of a file line, five on each of a record's many lines: digits with an
// optional leading minus (times before 1970). Up to 19 digits cannot overflow 64 bits unsigned; the
// value must then fit `Number`. Anything longer goes to ReadNumber, which refuses what does not fit.
template <typename Number>
bool ReadFieldNumber(std::string_view text, Number& number) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || digits.size() > 19) {
        return ReadNumber(text, number);
    }
    uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    using Limits = std::numeric_limits<Number>;
    if (!negative) {
        if (value > static_cast<uint64_t>(Limits::max())) {
            return false;
        }
        number = static_cast<Number>(value);
        return true;
    }
    if constexpr (std::is_signed_v<Number>) {
        // The most negative value's magnitude is one more than the largest positive one.
        if (value > static_cast<uint64_t>(Limits::max()) + 1) {
            return false;
        }
        number = value == 0 ? 0 : static_cast<Number>(-static_cast<Number>(value - 1) - 1);
        return true;
    } else {
        return false;
    }
}

// Capital digits are refused.
bool IsHex(std::string_view text, size_t length) {
    if (text.size() != length) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// One file line as read, its texts still in the record's bytes: a record holds a line for every file
// of the install, and every start reads it.
struct FileLineView {
    std::string_view path;
    std::string_view md5;
    std::string_view sha256;  // empty for "-"
    FileStamp stamp;
};

bool ParseFileLine(std::string_view line, FileLineView& file) {
    std::string_view fields[7];
    size_t position = 0;
    for (std::string_view& field : fields) {
        if (!NextField(line, position, field)) {
            return false;
        }
    }
    file.path = line.substr(position);
    file.md5 = fields[0];
    file.sha256 = fields[1] == kNoDigest ? std::string_view() : fields[1];
    if (file.path.empty() || !IsHex(file.md5, 32) || !(file.sha256.empty() || IsHex(file.sha256, 64))) {
        return false;
    }
    return ReadFieldNumber(fields[2], file.stamp.size) && ReadFieldNumber(fields[3], file.stamp.modified) &&
           ReadFieldNumber(fields[4], file.stamp.changed) &&
           ReadFieldNumber(fields[5], file.stamp.identity.volume) &&
           ReadFieldNumber(fields[6], file.stamp.identity.index);
}

// The order of the fields must stay that of ParseFileLine.
std::string FileLine(const std::string& path, const VerifiedFile& file) {
    const FileStamp& stamp = file.stamp;
    return file.md5 + ' ' + (file.sha256.empty() ? std::string(kNoDigest) : file.sha256) + ' ' +
           std::to_string(stamp.size) + ' ' + std::to_string(stamp.modified) + ' ' +
           std::to_string(stamp.changed) + ' ' + std::to_string(stamp.identity.volume) + ' ' +
           std::to_string(stamp.identity.index) + ' ' + path + '\n';
}

// Walks the record in `text`, written for `baseDir`: its start into `start`, and each file line to
// `add`, which is false for a line it cannot take (a path twice). False for anything that does not
// read exactly so. The one reader of the format, whatever the record is read into.
template <typename AddFile>
bool WalkRecord(const std::string& text, const std::string& baseDir, int64_t& start, AddFile add) {
    if (text.size() > kVerifiedFilesLimit) {
        return false;
    }
    LineReader lines(text);
    std::string_view line;
    std::string_view rest;
    if (!lines.Next(line) || line != kFirstLine) {
        return false;
    }
    if (!lines.Next(line) || !StartsWith(line, kDirectoryKey, rest) || rest != baseDir) {
        return false;
    }
    if (!lines.Next(line) || !StartsWith(line, kStartKey, rest) || !ReadNumber(rest, start)) {
        return false;
    }
    size_t count = 0;
    FileLineView file;
    while (lines.Next(line)) {
        if (StartsWith(line, kEndKey, rest)) {
            size_t written = 0;
            return ReadNumber(rest, written) && written == count && lines.AtEnd();
        }
        if (!ParseFileLine(line, file) || !add(file)) {
            return false;
        }
        ++count;
    }
    return false;
}

// Room for every line at once (none is shorter than its two digests and five numbers): a record of a
// large install would otherwise be rehashed again and again as it is read.
size_t MostFileLines(const std::string& text) {
    return text.size() / kShortestFileLine;
}


}  // namespace

bool ParseVerifiedFiles(const std::string& text, const std::string& baseDir, VerifiedFiles& record) {
    record = VerifiedFiles();
    record.files.reserve(MostFileLines(text));
    const bool read = WalkRecord(text, baseDir, record.start, [&record](const FileLineView& file) {
        // A path twice is no record this module wrote.
        return record.files
            .emplace(std::string(file.path), VerifiedFile{std::string(file.md5), std::string(file.sha256), file.stamp})
            .second;
    });
    if (!read) {
        record = VerifiedFiles();
        return false;
    }
    record.directory = baseDir;
    return true;
}

std::string FormatVerifiedFiles(const VerifiedFiles& record) {
    std::string text = std::string(kFirstLine) + '\n' + kDirectoryKey + record.directory + '\n' + kStartKey +
                       std::to_string(record.start) + '\n';
    // Room kept for the end line, so that the limit holds with it.
    const size_t limit = kVerifiedFilesLimit - 32;
    size_t count = 0;
    for (const auto& [path, file] : record.files) {
        // A line break in a path would split its line and spoil the whole record, so only that
        // file is left out.
        if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        std::string line = FileLine(path, file);
        // Skips rather than stops, as a shorter line further on may still fit. `count` covers
        // written lines only, as the parser expects.
        if (text.size() + line.size() > limit) {
            continue;
        }
        text += line;
        ++count;
    }
    return text + kEndKey + std::to_string(count) + '\n';
}

void ReadKeptFiles(const std::string& baseDir, KeptFiles& kept) {
    kept.read = false;
    kept.files.clear();
    kept.start = 0;
    if (!ReadOwnFile(RecordPath(baseDir), kVerifiedFilesLimit, kept.text)) {
        return;
    }
    kept.files.reserve(MostFileLines(kept.text));
    kept.read = WalkRecord(kept.text, baseDir, kept.start, [&kept](const FileLineView& file) {
        // A path twice is no record this module wrote.
        return kept.files.emplace(file.path, KeptFile{file.md5, file.sha256, file.stamp}).second;
    });
    if (!kept.read) {
        kept.files.clear();
        kept.start = 0;
    }
}

bool WriteVerifiedFiles(const std::string& baseDir, const VerifiedFiles& record) {
    return ReplaceOwnFile(baseDir, kVerifiedFilesName, FormatVerifiedFiles(record));
}

void RemoveVerifiedFiles(const std::string& baseDir) {
    RemoveTree(RecordPath(baseDir));
}
