#include "update/install/install_journal.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/busy_retry.h"
#include "platform/file_operations.h"
#include "platform/file_tree.h"
#include "platform/install_steps.h"
#include "platform/on_disk_path.h"
#include "platform/own_file.h"
#include "update/install/entry_target.h"
#include "update/manifest/manifest_path.h"
#include "update/state/launcher_files.h"
#include "update/state/working_files.h"
#include "util/paths.h"

namespace {

const char kHeader[] = "lorvane-install-journal 1";
// A journal the launcher wrote holds one path of at most 255 bytes.
constexpr size_t kLargestJournal = 4096;


// The paths of a journal in the format above; false for anything else.
bool ParseJournal(const std::string& text, std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start != text.size() || lines.size() < 2 || lines[0] != kHeader) {
        return false;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i].find('\0') != std::string::npos) {
            return false;
        }
    }
    paths.assign(lines.begin() + 1, lines.end());
    return true;
}

bool WriteJournal(const std::string& path, const std::vector<std::string>& paths) {
    std::string text = std::string(kHeader) + "\n";
    for (const std::string& relative : paths) {
        text += relative + "\n";
    }
    // Never written through a link or into a second name of a file elsewhere.
    StdioFile file(OpenOwnFile(path, OwnFileAccess::kCreate));
    if (!file) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    return std::fclose(file.release()) == 0 && written;
}

}  // namespace

InstallJournal::InstallJournal(std::string baseDir)
    : m_baseDir(std::move(baseDir)),
      m_path(m_baseDir + kDataDirectoryName + kPathSeparator + kInstallJournalName) {}

std::vector<std::string> InstallJournal::ReadPaths() const {
    std::string text;
    std::vector<std::string> paths;
    if (!ReadOwnFile(m_path, kLargestJournal, text) || !ParseJournal(text, paths)) {
        paths.clear();
    }
    return paths;
}

std::string InstallJournal::TargetOf(const std::string& relative) const {
    return m_baseDir + ToNativeSeparators(relative);
}

void InstallJournal::KeepOnlyPathsMovedAside(const std::vector<std::string>& paths) const {
    std::vector<std::string> movedAside;
    for (const std::string& relative : paths) {
        if (FileExists(TargetOf(relative) + kMovedAsideSuffix)) {
            movedAside.push_back(relative);
        }
    }
    // Whatever stands there, a directory included, or no later install could be recorded.
    RemoveTree(m_path);
    if (!movedAside.empty()) {
        WriteJournal(m_path, movedAside);
    }
}

void InstallJournal::RemoveInterruptedInstall() const {
    std::vector<std::string> paths;
    const OnDiskDirectory directory(m_baseDir);
    for (const std::string& relative : ReadPaths()) {
        if (MayWriteTarget(directory, relative)) {
            const std::string target = TargetOf(relative);
            // The old file back first where nothing stands at the target: a staging file is never
            // removed while it may be the only copy of the file.
            SettleMovedAside(target);
            if (!OnlyNewCopy(target + kStagingSuffix, target)) {
                RemoveFile(target + kStagingSuffix);
            }
            paths.push_back(relative);
        }
    }
    KeepOnlyPathsMovedAside(paths);
}

bool InstallJournal::Install(const std::string& relative, const std::string& payload,
                             const std::string& staging, const std::string& target, int permissions) const {
    // What earlier installs moved aside and nobody could remove yet stays named along with this one.
    std::vector<std::string> paths = ReadPaths();
    if (std::find(paths.begin(), paths.end(), relative) == paths.end()) {
        paths.push_back(relative);
    }
    if (!WriteJournal(m_path, paths)) {
        RemoveFile(m_path);
        return false;
    }
    const bool installed = InstallFileAtomically(payload, staging, target, permissions);
    KeepOnlyPathsMovedAside(paths);
    return installed;
}
