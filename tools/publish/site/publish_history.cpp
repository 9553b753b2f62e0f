/*
 * Keeps the record of published releases as a line-based text file and converts it to and from
 * memory. Loading reads the whole file and hands it to the parser, which checks each line against
 * the state built so far: the last release, the paths seen in it and whether "end" has come.
 * Saving formats the history, writes it beside the target and renames it into place. A change to
 * the text form has to be made in the formatter and the parser together.
 */
#include "site/publish_history.h"

#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

#include "site/file_handle.h"
#include "site/launcher_rules.h"

namespace fs = std::filesystem;

const char kHistoryFileName[] = "publish-history.txt";

namespace {

const char kHeader[] = "lorvane-publish history";
constexpr int kVersion = 1;

// Adjacent, leading or trailing spaces yield empty tokens, so a stray space changes the token
// count or leaves an empty field, and the callers' checks refuse the line. For the last token
// `space - start` is a huge count, which substr cuts at the end of the line.
std::vector<std::string> SplitOnSpaces(const std::string& line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    for (;;) {
        size_t space = line.find(' ', start);
        tokens.push_back(line.substr(start, space - start));
        if (space == std::string::npos) {
            return tokens;
        }
        start = space + 1;
    }
}

bool ParseSerial(const std::string& text, uint64_t& serial) {
    // The limit of 19 digits keeps std::stoull from throwing: the largest such number,
    // 9999999999999999999, is below 2^64. Refusing a leading 0 rules out serial 0 and second
    // spellings such as "007". The test for empty text must stay ahead of `text[0]`.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos ||
        text[0] == '0') {
        return false;
    }
    serial = std::stoull(text);
    return true;
}

bool IsPayloadName(const std::string& payload, const std::string& digest) {
    return payload == digest || payload == digest + ".zip";
}

// Reads one "file" line into the last release; an empty string when it is one, otherwise why not.
std::string ParseFileLine(const std::vector<std::string>& tokens, PublishedRelease& release,
                          std::set<std::string>& paths) {
    if (tokens.size() != 4) {
        return "a file line has four fields";
    }
    // The members are path, digest, payload, while the line holds digest, payload, path; hence the
    // index order.
    PublishedFile file{tokens[3], tokens[1], tokens[2]};
    if (!IsDigestText(file.digest)) {
        return "\"" + file.digest + "\" is not a digest";
    }
    if (!IsPayloadName(file.payload, file.digest)) {
        return "\"" + file.payload + "\" is not the payload of " + file.digest;
    }
    if (file.path.empty() || file.path.find('\\') != std::string::npos || ContainsBlank(file.path)) {
        return "\"" + file.path + "\" is not a release path";
    }
    // The insertion is also the duplicate test, and it comes after the other checks so that only
    // accepted paths enter the set.
    if (!paths.insert(file.path).second) {
        return file.path + " is listed twice in one release";
    }
    release.files.push_back(std::move(file));
    return std::string();
}

}  // namespace

std::string FormatHistory(const PublishHistory& history) {
    std::string text = std::string(kHeader) + " " + std::to_string(kVersion) + "\n";
    for (const PublishedRelease& release : history.releases) {
        text += "release " + std::to_string(release.serial) + "\n";
        for (const PublishedFile& file : release.files) {
            text += "file " + file.digest + " " + file.payload + " " + file.path + "\n";
        }
    }
    text += "end\n";
    return text;
}

bool ParseHistory(const std::string& text, PublishHistory& history, std::string& error) {
    PublishHistory parsed;
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    bool ended = false;
    std::set<std::string> paths;  // of the release being read
    // Returns false so that a caller can report and leave in one statement; `number` is captured
    // by reference and names the line being read.
    auto refuse = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    // getline strips only the LF. A CR stays in the line, so a file converted to CRLF is refused
    // at its first line.
    while (std::getline(lines, line)) {
        ++number;
        if (ended) {
            return refuse("text after \"end\"");
        }
        std::vector<std::string> tokens = SplitOnSpaces(line);
        if (number == 1) {
            const std::string expected = std::string(kHeader) + " " + std::to_string(kVersion);
            if (line == expected) {
                continue;
            }
            if (line.rfind(kHeader, 0) == 0) {
                return refuse("history format \"" + line.substr(sizeof kHeader) +
                              "\"; this lorvane-publish reads " + std::to_string(kVersion) + " only");
            }
            return refuse("not a lorvane-publish history");
        }
        if (tokens[0] == "release") {
            uint64_t serial = 0;
            if (tokens.size() != 2 || !ParseSerial(tokens[1], serial)) {
                return refuse("a release line has one serial number from 1 up");
            }
            // Gaps are accepted, repeats are not: 1, 3 passes, 3, 3 fails. NextSerial relies on
            // the last release having the highest serial.
            if (!parsed.releases.empty() && serial <= parsed.releases.back().serial) {
                return refuse("release serials must rise");
            }
            parsed.releases.push_back(PublishedRelease{serial, {}});
            // One path may occur in many releases, but only once in each.
            paths.clear();
        } else if (tokens[0] == "file") {
            if (parsed.releases.empty()) {
                return refuse("a file line before the first release line");
            }
            std::string why = ParseFileLine(tokens, parsed.releases.back(), paths);
            if (!why.empty()) {
                return refuse(why);
            }
        } else if (line == "end") {
            ended = true;
        } else {
            return refuse("unknown line \"" + line.substr(0, 40) + "\"");
        }
    }
    if (number == 0) {
        error = "empty file";
        return false;
    }
    // Without this check a file cut exactly after a complete line would pass as a shorter history.
    if (!ended) {
        return refuse("no \"end\" line: the history is cut short");
    }
    // The caller's history is replaced only here, so a refused text leaves it untouched.
    history = std::move(parsed);
    return true;
}

bool LoadHistory(const std::string& outDir, PublishHistory& history, std::string& error) {
    const fs::path path = fs::path(outDir) / kHistoryFileName;
    std::error_code failure;
    // symlink_status looks at the link itself: a dangling link counts as present and then fails to
    // open, instead of passing for an empty history.
    if (!fs::exists(fs::symlink_status(path, failure))) {
        history = PublishHistory();
        return true;
    }
    StdioFile in = OpenStdioFile(path.string(), "rb");
    std::string text;
    char buffer[8192];
    size_t got;
    while (in && (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        text.append(buffer, got);
    }
    if (!in || std::ferror(in.get())) {
        error = path.string() + ": cannot be read";
        return false;
    }
    if (!ParseHistory(text, history, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

bool SaveHistory(const std::string& outDir, const PublishHistory& history, std::string& error) {
    const fs::path target = fs::path(outDir) / kHistoryFileName;
    // The temporary file lies in the same directory as its target, so the rename does not have to
    // cross file systems.
    const fs::path temp = target.string() + ".partial";
    const std::string text = FormatHistory(history);
    StdioFile out = OpenStdioFile(temp.string(), "wb");
    // The order matters: nothing is written without an open file, and the close is checked before
    // the rename, so a short write cannot replace the old history.
    if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || !CloseWritten(out)) {
        error = "cannot write " + temp.string();
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    std::error_code failure;
    fs::rename(temp, target, failure);
    if (failure) {
        error = "cannot rename " + temp.string() + " to " + target.string() + ": " + failure.message();
        fs::remove(temp, failure);
        return false;
    }
    return true;
}
