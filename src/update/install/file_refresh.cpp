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

std::string DigestOf(CMd5Digest& digest, const std::string& path) {
    char text[kDigestTextCapacity] = "";
    digest.DigestFile(path.c_str(), text);
    return text;
}

// The step a refresh's end reports: why it failed is the entry's outcome, which the run keeps.
FileReport EndReport(RefreshOutcome outcome, std::string path) {
    FileReport report;
    report.path = std::move(path);
    const bool inPlace = outcome == RefreshOutcome::kCurrent || outcome == RefreshOutcome::kUpdated;
    report.step = inPlace ? FileStep::kDone : FileStep::kFailed;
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

// The place of the run's own downloads, or of one transfer in flight under `directory`.
DownloadPlace PlaceIn(const std::string& directory, ResumableDownload& download, StatusSink& sink,
                      CMd5Digest& digest, DeltaRebuild* delta) {
    // An archive's first entry is unpacked beside the archive under the name the archive gives it.
    // In a directory of its own that name cannot overwrite the saved manifest, a file being
    // refreshed or any other file in "data", which the removal of the unpacked file would then delete.
    return DownloadPlace{download,
                         sink,
                         digest,
                         delta,
                         directory + kDownloadName,
                         directory + kUnpackDirectoryName + kPathSeparator + kDownloadName,
                         directory + kRebuildName};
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
      m_trust(trust),
      m_sink(sink),
      m_place(PlaceIn(DataDirectory(m_baseDir), download, sink, digest, delta)) {}

DownloadPlace FileRefresh::PlaceOfTransfer(size_t index, ResumableDownload& download, StatusSink& sink,
                                           CMd5Digest& digest, DeltaRebuild* delta) const {
    // Under the unpack directory, which every run clears with everything in it, whatever it ended on.
    return PlaceIn(UnpackDirectory(m_baseDir) + std::to_string(index) + kPathSeparator, download, sink,
                   digest, delta);
}

RefreshOutcome FileRefresh::RefreshEntry(const UpdateEntry& entry) {
    OutOfDateFile file;
    if (const std::optional<RefreshOutcome> settled = Check(entry, file)) {
        return *settled;
    }
    return Update(file, m_place);
}

void FileRefresh::Report(StatusSink& sink, FileStep step, const std::string& path) {
    FileReport report;
    report.step = step;
    report.path = path;
    sink.ReportFile(report);
}

std::optional<RefreshOutcome> FileRefresh::Check(const UpdateEntry& entry, OutOfDateFile& file) {
    // Every check is made on the name the file gets on the disk.
    std::string relativePath;
    if (!LocalRelativePath(entry.relativePath, relativePath) || !MayNameTarget(relativePath)) {
        return RefreshOutcome::kPathRefused;
    }
    const std::string target = m_baseDir + ToNativeSeparators(relativePath);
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
    const std::string staging = target + kStagingSuffix;
    // An earlier run replaced the file while it was in use and moved the old one aside (or back).
    SettleMovedAside(target);
    // A run killed during an install leaves its staging file behind; never removed while it is the
    // only copy of the file (the old one could not be put back), and replaced by this run's install.
    if (!OnlyNewCopy(staging, target)) {
        RemoveFile(staging);
    }
    // The path as the platform writes it, whichever separators the manifest used.
    const std::string shownPath = ToNativeSeparators(relativePath);
    Report(m_sink, FileStep::kChecking, shownPath);
    if (DigestOf(m_digest, target) == entry.expectedDigest) {
        m_quickCheck.Digested(relativePath, target, entry);
        return RefreshOutcome::kCurrent;
    }
    file = OutOfDateFile{entry, relativePath, target, staging, shownPath};
    return std::nullopt;
}

RefreshOutcome FileRefresh::Update(const OutOfDateFile& file, DownloadPlace& place) {
    EnsureDirectories(file.target);
    Report(place.sink, FileStep::kDownloading, file.shownPath);
    const RefreshOutcome outcome = FetchAndInstall(file, place);
    // A file whose download was announced ends with a report of its own, so that the front end can
    // close that file's progress.
    place.sink.ReportFile(EndReport(outcome, file.shownPath));
    return outcome;
}

RefreshOutcome FileRefresh::FetchAndInstall(const OutOfDateFile& file, DownloadPlace& place) {
    const UpdateEntry& entry = file.entry;
    if (!m_trust.MayFetch(entry)) {
        return RefreshOutcome::kNotVouched;
    }
    // A file the entry offers a delta for is first rebuilt from the copy here and the pieces it lacks,
    // as the plain file; whatever the delta cannot do, a lying description included, is downloaded
    // whole as always.
    const bool wantDelta = place.delta != nullptr && DeltaRebuild::Offered(entry);
    if (wantDelta) {
        EnsureDirectories(place.rebuildPath);
    }
    TemporaryFile rebuilt(wantDelta ? ClaimTemporaryName(place.rebuildPath) : std::string());
    if (wantDelta && RebuiltFromDelta(file, place, rebuilt.path())) {
        return Install(file, place, rebuilt.path());
    }
    const bool zip = IsZipDownload(entry.url);
    EnsureDirectories(zip ? place.archivePath : place.downloadPath);
    // Under a fresh name when the usual one is still held (a scanner on the last download).
    TemporaryFile download(ClaimTemporaryName(zip ? place.archivePath : place.downloadPath));
    // Continued from what an earlier attempt left, and tried again after a passing failure.
    const DownloadResult fetched = place.download.Fetch(entry, download.path(), PayloadSize(entry, zip));
    if (fetched != DownloadResult::kDownloaded) {
        return DownloadFailure(fetched);
    }

    // The unpacked file's path is known only once the extraction has created it; before that there is
    // nothing to verify or remove.
    std::string unpackedPath;
    if (zip) {
        Report(place.sink, FileStep::kUnpacking, file.shownPath);
        ExtractFirstEntry(download.path(), unpackedPath, entry.fileSize);
    }
    TemporaryFile unpacked(unpackedPath);
    const std::string& payload = zip ? unpacked.path() : download.path();
    if (payload.empty()) {
        return RefreshOutcome::kNotUnpacked;
    }
    if (DigestOf(place.digest, payload) != entry.expectedDigest) {
        return RefreshOutcome::kDigestMismatch;
    }
    return Install(file, place, payload);
}

bool FileRefresh::RebuiltFromDelta(const OutOfDateFile& file, DownloadPlace& place, const std::string& path) {
    // A rebuilt file that is not the entry's (a description that lied) is no payload: the whole
    // download follows, and the part goes before it, so that the two never need the room at once.
    // Its MD5 is the one of the bytes as the rebuild wrote them.
    std::string digest;
    if (place.delta->Rebuild(file.entry, file.target, path, digest) && digest == file.entry.expectedDigest) {
        return true;
    }
    RemoveTemporaryFile(path);
    return false;
}

RefreshOutcome FileRefresh::Install(const OutOfDateFile& file, DownloadPlace& place, const std::string& payload) {
    const UpdateEntry& entry = file.entry;
    std::lock_guard<std::mutex> oneInstall(m_installLock);
    if (!m_trust.VouchesFor(entry, payload)) {
        return RefreshOutcome::kNotVouched;
    }
    Report(place.sink, FileStep::kInstalling, file.shownPath);
    if (!m_journal.Install(file.relativePath, payload, file.staging, file.target, entry.permissions)) {
        return RefreshOutcome::kInstallFailed;
    }
    m_quickCheck.Installed(file.relativePath, file.target, entry);
    return RefreshOutcome::kUpdated;
}
