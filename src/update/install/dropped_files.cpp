#include "update/install/dropped_files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/directories.h"
#include "platform/file_identity.h"
#include "platform/file_operations.h"
#include "update/state/launcher_files.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/update_entry.h"
#include "util/md5_digest.h"
#include "util/text_file_buffer.h"

const char kRemovalDirective[] = "//lorvane-remove";

namespace {

// The white space that separates tokens, as in an entry line.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> Tokens(const char* line) {
    std::vector<std::string> tokens;
    const char* cursor = line;
    for (;;) {
        while (*cursor != '\0' && IsBlank(*cursor)) {
            ++cursor;
        }
        if (*cursor == '\0') {
            return tokens;
        }
        const char* start = cursor;
        while (*cursor != '\0' && !IsBlank(*cursor)) {
            ++cursor;
        }
        tokens.emplace_back(start, cursor);
    }
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

using DroppedPaths = std::map<std::string, std::vector<std::string>>;

// Reads on from the start of `manifest` to the line after the list's first marker; false without one.
bool EnterList(CTextFileBuffer& manifest, char* line, size_t capacity) {
    manifest.Rewind();
    return manifest.SeekLine("[FILE_LIST_BEGIN]", line, capacity) == 0;
}

bool NextListLine(CTextFileBuffer& manifest, char* line, size_t capacity) {
    return manifest.ReadLine(line, capacity) == 0 && std::strcmp(line, "[FILE_LIST_END]") != 0;
}

// Removal lines count between the list markers only, read line by line as the walk reads entries (a
// line longer than the walk's buffer is skipped whole); text after the path is left for later fields.
DroppedPaths ReadDroppedPaths(CTextFileBuffer& manifest) {
    DroppedPaths dropped;
    char line[kManifestLineCapacity];
    if (!EnterList(manifest, line, sizeof line)) {
        return dropped;
    }
    while (NextListLine(manifest, line, sizeof line)) {
        if (std::strncmp(line, "//", 2) != 0) {
            continue;
        }
        std::vector<std::string> tokens = Tokens(line);
        if (tokens.size() >= 3 && tokens[0] == kRemovalDirective && tokens[1].size() < kDigestTextCapacity &&
            tokens[2].size() < kRelativePathCapacity) {
            dropped[tokens[2]].push_back(tokens[1]);
        }
    }
    return dropped;
}

// The paths of the list's entries, read the same way; wanted only when something is to be removed.
std::vector<std::string> ReadCurrentPaths(CTextFileBuffer& manifest) {
    std::vector<std::string> current;
    char line[kManifestLineCapacity];
    if (!EnterList(manifest, line, sizeof line)) {
        return current;
    }
    while (NextListLine(manifest, line, sizeof line)) {
        UpdateEntry entry;
        if (std::strncmp(line, "//", 2) != 0 && ParseEntryLine(line, entry)) {
            current.push_back(entry.relativePath);
        }
    }
    return current;
}

class DroppedFileRemoval {
  public:
    DroppedFileRemoval(const std::string& baseDir, CMd5Digest& digest,
                       const std::vector<std::string>& current)
        : m_baseDir(baseDir), m_digest(digest), m_current(current) {}

    void Remove(const std::string& path, const std::vector<std::string>& digests) {
        // The lock (empty, so its digest is known to anyone) and the other working files are the
        // launcher's, whatever a manifest says; judged by the name the file has on the disk.
        std::string name;
        if (!LocalRelativePath(path, name) || IsLauncherOwnedPath(name)) {
            return;
        }
        const std::string relative = ToNativeSeparators(name);
        const std::string target = m_baseDir + relative;
        FileIdentity identity;
        if (CrossesLink(relative) || !IdentifyFile(target, identity)) {
            return;
        }
        if (std::find(digests.begin(), digests.end(), DigestOf(target)) == digests.end() ||
            IsCurrentFile(identity) || !RemoveFile(target)) {
            return;
        }
        RemoveEmptiedDirectories(relative);
    }

  private:
    // Each existing level of the path, the file included, looked at without following it: a link
    // could lead the removal anywhere.
    bool CrossesLink(const std::string& relative) const {
        for (size_t end = 1; end <= relative.size(); ++end) {
            bool levelEnds = end == relative.size() || IsSeparator(relative[end]);
            if (levelEnds && !IsSeparator(relative[end - 1]) && IsLink(m_baseDir + relative.substr(0, end))) {
                return true;
            }
        }
        return false;
    }

    // Only the levels of `relative` itself, deepest first, and never the launcher's directory.
    void RemoveEmptiedDirectories(const std::string& relative) const {
        for (size_t end = relative.size(); end-- > 1;) {
            if (IsSeparator(relative[end]) && !IsSeparator(relative[end - 1]) &&
                !RemoveEmptyDirectory(m_baseDir + relative.substr(0, end))) {
                return;
            }
        }
    }

    bool IsCurrentFile(const FileIdentity& identity) {
        if (!m_identified) {
            for (const std::string& path : m_current) {
                FileIdentity current;
                std::string name;
                if (LocalRelativePath(path, name) &&
                    IdentifyFile(m_baseDir + ToNativeSeparators(name), current)) {
                    m_currentIdentities.push_back(current);
                }
            }
            m_identified = true;
        }
        return std::find(m_currentIdentities.begin(), m_currentIdentities.end(), identity) !=
               m_currentIdentities.end();
    }

    std::string DigestOf(const std::string& path) {
        char text[kDigestTextCapacity] = "";
        m_digest.DigestFile(path.c_str(), text);
        return text;
    }

    const std::string& m_baseDir;
    CMd5Digest& m_digest;
    const std::vector<std::string>& m_current;
    bool m_identified = false;
    std::vector<FileIdentity> m_currentIdentities;
};

}  // namespace

void RemoveDroppedFiles(const std::string& baseDir, CTextFileBuffer& manifest, CMd5Digest& digest) {
    const DroppedPaths dropped = ReadDroppedPaths(manifest);
    if (dropped.empty()) {
        return;
    }
    const std::vector<std::string> current = ReadCurrentPaths(manifest);
    DroppedFileRemoval removal(baseDir, digest, current);
    for (const auto& [path, digests] : dropped) {
        removal.Remove(path, digests);
    }
}
