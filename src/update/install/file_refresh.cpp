#include "update/install/file_refresh.h"

#include "net/status_sink.h"
#include "platform/busy_retry.h"
#include "platform/file_operations.h"
#include "update/delta/delta_rebuild.h"
#include "update/download/resumable_download.h"
#include "update/install/entry_target.h"
#include "update/install/temporary_file.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/manifest_reader.h"
#include "update/trust/release_trust.h"
#include "util/md5_digest.h"
#include "util/paths.h"
#include "zip/first_entry_extraction.h"

namespace {

std::string DataDirectory(const std::string& baseDir) {
    return baseDir + kDataDirectoryName + kPathSeparator;
}

// Zip payloads are downloaded and unpacked here and nowhere else, so everything in it is temporary.
std::string UnpackDirectory(const std::string& baseDir) {
    return DataDirectory(baseDir) + kUnpackDirectoryName + kPathSeparator;
}

// The step a refresh's end reports, and why it failed.
FileReport EndReport(RefreshOutcome outcome, std::string path) {
    FileReport report;
    report.path = std::move(path);
    report.step = FileStep::kFailed;
    switch (outcome) {
        case RefreshOutcome::kCurrent:
        case RefreshOutcome::kUpdated:
            report.step = FileStep::kDone;
            break;
        case RefreshOutcome::kNotUnpacked:
            report.failure = FileFailure::kUnpacking;
            break;
        case RefreshOutcome::kDigestMismatch:
            report.failure = FileFailure::kDigest;
            break;
        case RefreshOutcome::kNotVouched:
            report.failure = FileFailure::kNotVouched;
            break;
        case RefreshOutcome::kInstallFailed:
            report.failure = FileFailure::kInstall;
            break;
        default:
            report.failure = FileFailure::kDownload;
            break;
    }
    return report;
}

// Why the download did not come, as the entry's outcome. A file of another size than the manifest's
// cannot match its digest.
RefreshOutcome DownloadFailure(DownloadResult result) {
    switch (result) {
        case DownloadResult::kNotFound:
            return RefreshOutcome::kNotFound;
        case DownloadResult::kRefused:
            return RefreshOutcome::kServerRefused;
        case DownloadResult::kNotTheFile:
            return RefreshOutcome::kDigestMismatch;
        case DownloadResult::kNotWritten:
            return RefreshOutcome::kNotWritten;
        default:
            return RefreshOutcome::kNoAnswer;
    }
}

}  // namespace

FileRefresh::FileRefresh(std::string baseDir, CMd5Digest& digest, ResumableDownload& download,
                         ReleaseTrust& trust, StatusSink& sink, QuickCheckMode quickCheck,
                         DeltaRebuild* delta)
    : m_baseDir(std::move(baseDir)),
      m_onDisk(m_baseDir),
      m_journal(m_baseDir),
      m_quickCheck(m_baseDir, quickCheck, trust),
      m_digest(digest),
      m_download(download),
      m_trust(trust),
      m_delta(delta),
      m_sink(sink) {
    m_downloadPath = DataDirectory(m_baseDir) + kDownloadName;
    m_rebuildPath = DataDirectory(m_baseDir) + kRebuildName;
    // An archive's first entry is unpacked beside the archive under the name the archive gives it.
    // In a directory of its own that name cannot overwrite the saved manifest, a file being
    // refreshed or any other file in "data", which the removal of the unpacked file would then delete.
    m_archivePath = UnpackDirectory(m_baseDir) + kDownloadName;
}

std::string FileRefresh::DigestOf(const std::string& path) {
    char text[kDigestTextCapacity] = "";
    m_digest.DigestFile(path.c_str(), text);
    return text;
}

RefreshOutcome FileRefresh::RefreshEntry(const UpdateEntry& entry) {
    m_shownPath.clear();
    m_downloadAnnounced = false;
    const RefreshOutcome outcome = Refresh(entry);
    // A file whose download was announced ends with a report of its own, so that the front end can
    // close that file's progress.
    if (m_downloadAnnounced) {
        m_sink.ReportFile(EndReport(outcome, m_shownPath));
    }
    return outcome;
}

void FileRefresh::Report(FileStep step) {
    FileReport report;
    report.step = step;
    report.path = m_shownPath;
    m_sink.ReportFile(report);
}

RefreshOutcome FileRefresh::Refresh(const UpdateEntry& entry) {
    // Every check is made on the name the file gets on the disk.
    std::string relativePath;
    if (!LocalRelativePath(entry.relativePath, relativePath) || !MayNameTarget(relativePath)) {
        return RefreshOutcome::kPathRefused;
    }
    const std::string target = m_baseDir + ToNativeSeparators(relativePath);
    const std::string staging = target + kStagingSuffix;
    // Unchanged since a run verified it: current without reading it. What an install killed or
    // interrupted beside it left is cleared by the journal as the run starts, and by the next refresh
    // that reads the file. Where its directories lead is not asked for it: the run neither reads nor
    // writes the file, and its identity is the one of the file verified where every check passed.
    // That walk of every directory level was most of the cost of an unchanged start.
    if (m_quickCheck.Vouches(relativePath, target, entry)) {
        return RefreshOutcome::kCurrent;
    }
    if (!MayWriteTarget(m_onDisk, relativePath)) {
        return RefreshOutcome::kPathRefused;
    }
    // An earlier run replaced the file while it was in use and moved the old one aside (or back).
    SettleMovedAside(target);
    // A run killed during an install leaves its staging file behind; never removed while it is the
    // only copy of the file (the old one could not be put back), and replaced by this run's install.
    if (!OnlyNewCopy(staging, target)) {
        RemoveFile(staging);
    }
    // The path as the platform writes it, whichever separators the manifest used.
    m_shownPath = ToNativeSeparators(relativePath);
    Report(FileStep::kChecking);
    if (DigestOf(target) == entry.expectedDigest) {
        m_quickCheck.Digested(relativePath, target, entry);
        return RefreshOutcome::kCurrent;
    }
    EnsureDirectories(target);
    Report(FileStep::kDownloading);
    m_downloadAnnounced = true;

    if (!m_trust.MayFetch(entry)) {
        return RefreshOutcome::kNotVouched;
    }
    const bool zip = IsZipDownload(entry.url);
    if (zip) {
        EnsureDirectories(m_archivePath);
    }
    // A file the entry offers a delta for is first rebuilt from the copy here and the pieces it lacks,
    // as the plain file; whatever the delta cannot do is downloaded whole, as always.
    const bool wantDelta = m_delta != nullptr && DeltaRebuild::Offered(entry);
    TemporaryFile rebuilt(wantDelta ? ClaimTemporaryName(m_rebuildPath) : std::string());
    // A rebuilt file that is not the entry's (a lying description) goes the way of the whole download.
    const bool fromDelta = wantDelta && m_delta->Rebuild(entry, target, rebuilt.path()) &&
                           DigestOf(rebuilt.path()) == entry.expectedDigest;
    const bool unpack = zip && !fromDelta;
    // Under a fresh name when the usual one is still held (a scanner on the last download).
    TemporaryFile download(fromDelta ? std::string()
                                     : ClaimTemporaryName(zip ? m_archivePath : m_downloadPath));
    // Continued from what an earlier attempt left, and tried again after a passing failure.
    const DownloadResult fetched = fromDelta
                                       ? DownloadResult::kDownloaded
                                       : m_download.Fetch(entry, download.path(), PayloadSize(entry, zip));
    if (fetched != DownloadResult::kDownloaded) {
        return DownloadFailure(fetched);
    }

    // The unpacked file's path is known only once the extraction has created it; before that there is
    // nothing to verify or remove.
    std::string unpackedPath;
    if (unpack) {
        Report(FileStep::kUnpacking);
        ExtractFirstEntry(download.path(), unpackedPath, entry.fileSize);
    }
    TemporaryFile unpacked(unpackedPath);
    const std::string& payload = fromDelta ? rebuilt.path() : unpack ? unpacked.path() : download.path();
    if (payload.empty()) {
        return RefreshOutcome::kNotUnpacked;
    }
    if (!fromDelta && DigestOf(payload) != entry.expectedDigest) {
        return RefreshOutcome::kDigestMismatch;
    }
    if (!m_trust.VouchesFor(entry, payload)) {
        return RefreshOutcome::kNotVouched;
    }
    Report(FileStep::kInstalling);
    if (!m_journal.Install(relativePath, payload, staging, target, entry.permissions)) {
        return RefreshOutcome::kInstallFailed;
    }
    m_quickCheck.Installed(relativePath, target, entry);
    return RefreshOutcome::kUpdated;
}
