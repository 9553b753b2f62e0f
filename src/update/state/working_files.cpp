#include "update/state/working_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/busy_retry.h"
#include "platform/file_operations.h"
#include "platform/file_tree.h"
#include "platform/own_file.h"
#include "update/install/install_journal.h"
#include "update/install/temporary_file.h"
#include "update/state/launcher_files.h"
#include "util/paths.h"

namespace {

std::string InData(const std::string& baseDir, const std::string& name) {
    return baseDir + kDataDirectoryName + kPathSeparator + name;
}

}  // namespace

bool OwnFileHolds(const std::string& path, const std::string& bytes) {
    StdioFile file(OpenOwnFile(path, OwnFileAccess::kRead));
    if (!file) {
        return false;
    }
    std::vector<char> piece(64 * 1024);
    size_t compared = 0;
    for (;;) {
        const size_t got = std::fread(piece.data(), 1, piece.size(), file.get());
        if (got == 0) {
            break;
        }
        if (got > bytes.size() - compared || std::memcmp(piece.data(), bytes.data() + compared, got) != 0) {
            return false;
        }
        compared += got;
    }
    return compared == bytes.size() && std::ferror(file.get()) == 0;
}

bool ReadOwnFile(const std::string& path, size_t limit, std::string& text) {
    text.clear();
    // Its size, where the system tells it, spares a large file's read and the copies of a growing text.
    uint64_t size = 0;
    if (OwnFileSize(path, size)) {
        if (size > limit) {
            return false;
        }
        text.reserve(static_cast<size_t>(size));
    }
    StdioFile file(OpenOwnFile(path, OwnFileAccess::kRead));
    if (!file) {
        return false;
    }
    std::vector<char> piece(64 * 1024);
    size_t got = 0;
    while ((got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0) {
        if (got > limit - text.size()) {
            text.clear();
            return false;
        }
        text.append(piece.data(), got);
    }
    if (std::ferror(file.get()) != 0) {
        text.clear();
        return false;
    }
    return true;
}

bool PrepareDataDirectory(const std::string& baseDir) {
    const std::string data = baseDir + kDataDirectoryName;
    EnsureDirectories(data + kPathSeparator);
    if (KindOf(data) != PathKind::kDirectory) {
        return false;
    }
    // Nothing but the lock's own file is ever there while a launcher holds it, so nothing else can
    // be removed under a waiting launcher.
    const std::string lock = InData(baseDir, kUpdateLockName);
    const PathKind lockKind = KindOf(lock);
    if (lockKind != PathKind::kFile && lockKind != PathKind::kNothing) {
        RemoveTree(lock);
    }
    return true;
}

bool ReplaceOwnFile(const std::string& baseDir, const std::string& name, const std::string& bytes) {
    const std::string kept = InData(baseDir, name);
    // The usual start fetches the manifest it kept: reading it back costs less than writing and
    // flushing it again.
    if (OwnFileHolds(kept, bytes)) {
        return true;
    }
    TemporaryFile written(ClaimTemporaryName(InData(baseDir, kDownloadName)));
    {
        StdioFile file(OpenOwnFile(written.path(), OwnFileAccess::kCreate));
        if (!file) {
            return false;
        }
        const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
        if (std::fclose(file.release()) != 0 || !complete) {
            return false;
        }
    }
    return InstallFileAtomically(written.path(), kept + kStagingSuffix, kept);
}

void RemoveRunLeftovers(const std::string& baseDir) {
    for (const char* name : {kDownloadName, kRebuildName}) {
        const std::string download = InData(baseDir, name);
        RemoveTree(download);
        for (int n = 1; n <= kFreshTemporaryNames; ++n) {
            RemoveTree(FreshTemporaryName(download, n));
        }
    }
    RemoveTree(InData(baseDir, kUnpackDirectoryName));
    const std::string manifest = InData(baseDir, kSavedManifestName);
    RemoveTree(manifest + kStagingSuffix);
    RemoveTree(InData(baseDir, kVerifiedFilesName) + kStagingSuffix);
    // A directory, a link, a FIFO or a device in the saved manifest's place is nothing a run wrote.
    const PathKind manifestKind = KindOf(manifest);
    if (manifestKind != PathKind::kFile && manifestKind != PathKind::kNothing) {
        RemoveTree(manifest);
    }
    InstallJournal(baseDir).RemoveInterruptedInstall();
}

RunLeftoversCleanup::RunLeftoversCleanup(std::string baseDir) : m_baseDir(std::move(baseDir)) {
    RemoveRunLeftovers(m_baseDir);
}

RunLeftoversCleanup::~RunLeftoversCleanup() {
    try {
        RemoveRunLeftovers(m_baseDir);
    } catch (...) {
        // Memory ran out: the next run's start removes them.
    }
}
