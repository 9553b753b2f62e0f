/*
 * Gathers the digests of past files whose paths the current release lacks, then writes one removal
 * line for each pair of path and digest.
 */
#include "site/removal_lines.h"

#include <map>

#include "site/launcher_rules.h"

namespace {

std::string BackslashPath(std::string path) {
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

}  // namespace

bool ComposeRemovalLines(const PublishHistory& history, const std::set<std::string>& currentPaths,
                         std::vector<std::string>& lines, std::vector<std::string>& errors) {
    // The ordered containers remove duplicates and sort. A path published as digest A in two
    // releases and as B in a third gives two lines.
    std::map<std::string, std::set<std::string>> dropped;
    for (const PublishedRelease& release : history.releases) {
        for (const PublishedFile& file : release.files) {
            if (currentPaths.count(file.path) == 0) {
                dropped[file.path].insert(file.digest);
            }
        }
    }
    bool fits = true;
    for (const auto& [path, digests] : dropped) {
        for (const std::string& digest : digests) {
            std::string line = std::string(kRemovalDirective) + " " + digest + " " + BackslashPath(path);
            // An overlong line is reported but still appended, and the loop goes on so that one
            // run names them all; callers must check the result or `errors` before using `lines`.
            if (line.size() > kLongestLine) {
                errors.push_back(path + ": its removal line would be " + std::to_string(line.size()) +
                                 " bytes; the launcher reads at most " + std::to_string(kLongestLine));
                fits = false;
            }
            lines.push_back(std::move(line));
        }
    }
    return fits;
}
