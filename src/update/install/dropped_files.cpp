#include "update/install/dropped_files.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/directories.h"
#include "platform/file_identity.h"
#include "platform/file_operations.h"
#include "update/state/launcher_files.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/manifest_reader.h"
#include "util/md5_digest.h"
#include "util/text_file_buffer.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

using DroppedPaths = std::map<std::string, std::vector<std::string>>;

// Removal lines count between the list markers only, read line by line as the walk reads entries (a
// line longer than the walk's buffer is skipped whole); text after the path is left for later fields.
DroppedPaths ReadDroppedPaths(CTextFileBuffer& manifest) {
    DroppedPaths dropped;
    ManifestList list(manifest);
    if (!list.Enter()) {
        return dropped;
    }
    ListLine line;
    RemovalLine removal;
    while (list.Next(line)) {
        if (line.kind == ListLineKind::kRemoval &&
            ReadRemovalLine(line.text, removal) == RemovalLineFault::kNone) {
            dropped[removal.path].push_back(removal.digest);
        }
    }
    return dropped;
}

// The paths of the list's entries, read the same way; wanted only when something is to be removed.
std::vector<std::string> ReadCurrentPaths(CTextFileBuffer& manifest) {
    std::vector<std::string> current;
    ManifestList list(manifest);
    if (!list.Enter()) {
        return current;
    }
    ListLine line;
    while (list.Next(line)) {
        UpdateEntry entry;
        if (line.kind == ListLineKind::kEntry && ParseEntryLine(line.text, entry)) {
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
