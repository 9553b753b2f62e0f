#include "update/install/quick_check.h"

#include <utility>

#include "lorvane_config.h"
#include "platform/busy_retry.h"
#include "update/install/temporary_file.h"
#include "update/state/launcher_files.h"
#include "update/trust/release_trust.h"
#include "util/paths.h"

const bool kQuickCheckBuiltIn = LORVANE_QUICK_CHECK_ENABLED;

namespace {

// The file system's time now: the modification time of a file made for the purpose, in data/ on the
// volume of the files it is compared with. False when no file can be made there.
bool FileSystemTime(const std::string& baseDir, int64_t& now) {
    const std::string usual =
        baseDir + kDataDirectoryName + kPathSeparator + kVerifiedFilesName + kStagingSuffix;
    TemporaryFile probe(ClaimTemporaryName(usual));
    FileStamp stamp;
    if (!StampFile(probe.path(), stamp)) {
        return false;
    }
    now = stamp.modified;
    return true;
}

}  // namespace

QuickCheck::QuickCheck(std::string baseDir, QuickCheckMode mode, ReleaseTrust& trust)
    : m_baseDir(std::move(baseDir)), m_mode(mode), m_trust(trust) {
    if (m_mode == QuickCheckMode::kOff) {
        // Nothing the launcher keeps accumulates: a record only a build with the check reads goes.
        RemoveVerifiedFiles(m_baseDir);
        return;
    }
    if (m_mode == QuickCheckMode::kOn) {
        ReadKeptFiles(m_baseDir, m_kept);
    }
    m_verified.directory = m_baseDir;
    m_clockRead = FileSystemTime(m_baseDir, m_verified.start);
}

QuickCheck::~QuickCheck() {
    if (m_mode == QuickCheckMode::kOff) {
        return;
    }
    try {
        // The usual start: every file of the kept record vouched for, nothing else verified. The kept
        // record says exactly what a new one would (its older start trusts no more), and rewriting
        // it would cost the write of a file that grows with the install.
        const bool unchanged = m_mode == QuickCheckMode::kOn && m_kept.read &&
                               m_carried == m_kept.files.size() && !m_recorded;
        if (unchanged) {
            return;
        }
        if (m_clockRead) {
            CarryVouchedFiles();
            WriteVerifiedFiles(m_baseDir, m_verified);
        } else {
            // Without the clock nothing could be trusted later; an old record must not outlive this run.
            RemoveVerifiedFiles(m_baseDir);
        }
    } catch (...) {
        // Memory ran out: the next run digests what the record would have spared it.
    }
}

bool QuickCheck::Vouches(const std::string& relative, const std::string& target, const UpdateEntry& entry) {
    m_stamped = false;
    if (m_mode == QuickCheckMode::kOff || !StampFile(target, m_stamp)) {
        return false;
    }
    m_stamped = true;
    m_stampedPath = target;
    const auto kept = m_kept.files.find(relative);
    // A path the list names twice is vouched for once, and digested after that.
    if (kept == m_kept.files.end() || kept->second.carried) {
        return false;
    }
    KeptFile& file = kept->second;
    // Signed releases: the SHA-256 the entry vouches with must be the one the file was seen to have.
    const bool sameDigests =
        file.md5 == entry.expectedDigest && (!m_trust.Signed() || file.sha256 == entry.strongDigest);
    // Racy: modified so near the record's start that a later write could have kept its times.
    const bool settled = file.stamp.modified <= m_kept.start - kTimestampGranularity;
    if (!sameDigests || !settled || file.stamp != m_stamp) {
        return false;
    }
    // Carried into this run's record as it is, should it be written.
    file.carried = true;
    ++m_carried;
    return true;
}

void QuickCheck::CarryVouchedFiles() {
    m_verified.files.reserve(m_verified.files.size() + m_carried);
    for (const auto& [path, file] : m_kept.files) {
        // A file recorded afresh in this run keeps what this run saw of it.
        if (file.carried) {
            m_verified.files.emplace(std::string(path),
                                     VerifiedFile{std::string(file.md5), std::string(file.sha256), file.stamp});
        }
    }
}

void QuickCheck::Digested(const std::string& relative, const std::string& target, const UpdateEntry& entry) {
    FileStamp after;
    // Changed while it was read: what was digested may be neither the old file nor the new one.
    if (!m_stamped || m_stampedPath != target || !StampFile(target, after) || after != m_stamp) {
        return;
    }
    // Signed releases: recorded only once its SHA-256 is seen to be the entry's; the MD5 match alone
    // keeps it current as before, but cannot stand behind the signature in the record.
    if (m_trust.Signed() && !m_trust.VouchesFor(entry, target)) {
        return;
    }
    Record(relative, entry, m_stamp);
}

void QuickCheck::Installed(const std::string& relative, const std::string& target, const UpdateEntry& entry) {
    FileStamp stamp;
    // Its modification is this run's, after the start: the next run digests it once more before the
    // record is trusted, since the file could still have been written within the same tick.
    if (StampFile(target, stamp)) {
        Record(relative, entry, stamp);
    }
}

void QuickCheck::Record(const std::string& relative, const UpdateEntry& entry, const FileStamp& stamp) {
    if (m_mode == QuickCheckMode::kOff || !m_clockRead) {
        return;
    }
    m_recorded = true;
    VerifiedFile& file = m_verified.files[relative];
    file.md5 = entry.expectedDigest;
    file.sha256 = m_trust.Signed() ? entry.strongDigest : std::string();
    file.stamp = stamp;
}
