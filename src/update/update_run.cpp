#include "update/update_run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/exclusive_file_lock.h"
#include "platform/file_operations.h"
#include "platform/http_client.h"
#include "platform/own_file.h"
#include "update/install/dropped_files.h"
#include "update/install/file_refresh.h"
#include "update/state/launcher_files.h"
#include "update/download/partial_downloads.h"
#include "update/printable_status.h"
#include "update/trust/release_trust.h"
#include "update/download/resumable_download.h"
#include "update/state/run_log.h"
#include "update/install/temporary_file.h"
#include "update/manifest/manifest_reader.h"
#include "update/update_run.h"
#include "update/state/working_files.h"
#include "util/md5_digest.h"
#include "util/paths.h"
#include "util/text_file_buffer.h"

namespace {

// How often a waiting launcher tries the update lock again.
constexpr std::chrono::milliseconds kLockRetry(100);

// Keeps the manifest's raw bytes as data/main.htm, the way every install is made: written to the
// download's temporary name, then copied to a staging file beside the saved manifest and renamed over
// it. A link at data/main.htm is replaced, never written through, and a kill leaves the old copy or
// the new one. True once the new copy is in place.
bool SaveManifest(const std::string& text, const std::string& data) {
    TemporaryFile written(ClaimTemporaryName(data + kDownloadName));
    {
        StdioFile file(OpenOwnFile(written.path(), OwnFileAccess::kCreate));
        if (!file) {
            return false;
        }
        const bool complete = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        if (std::fclose(file.release()) != 0 || !complete) {
            return false;
        }
    }
    const std::string saved = data + kSavedManifestName;
    return InstallFileAtomically(written.path(), saved + kStagingSuffix, saved);
}

// Takes the update lock, waiting up to `wait` while another launcher holds it. False when the lock
// cannot be had: busy all that time, or the lock file cannot be made (then nothing in data/ could be
// written either).
bool TakeUpdateLock(ExclusiveFileLock& lock, const std::string& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        switch (lock.TryLock(path)) {
            case ExclusiveFileLock::Result::kLocked:
                return true;
            case ExclusiveFileLock::Result::kUnavailable:
                return false;
            case ExclusiveFileLock::Result::kBusy:
                break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kLockRetry, deadline - now));
    }
}

}  // namespace

void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 const UpdateRunSettings& settings) {
    // Without the launcher's own directory every path would be taken from the current directory.
    if (baseDir.empty() || !PrepareDataDirectory(baseDir)) {
        return;
    }
    const std::string data = baseDir + kDataDirectoryName + kPathSeparator;
    // Two launchers updating at once would share the temporary files and install over each other.
    ExclusiveFileLock lock;
    if (!TakeUpdateLock(lock, data + kUpdateLockName, settings.lockWait)) {
        return;
    }
    // A run killed during a download, an unpacking or an install leaves its files behind; they are
    // never reused. What this run leaves goes when it ends, however it ends.
    RunLeftoversCleanup leftovers(baseDir);
    PrintableStatusSink shown(sink);
    PartialDownloads partials(data + kPartialDirectoryName + kPathSeparator, settings.partialBudget);

    // Only the run holding the lock keeps the log, so that two runs never write it at once.
    RunLog log(settings.runLog, data, manifestUrl);

    CHttpTransfer transfer(settings.client ? settings.client : CreateHttpClient(), settings.limits);
    std::string text;
    transfer.FetchText(manifestUrl, text);

    const std::string savedManifest = data + kSavedManifestName;
    // A copy left by an earlier run is never processed: only this run's accepted answer is. With keys
    // compiled in, an answer the maker did not sign, one signed for another application, or an older
    // release than the kept one, counts as no answer at all.
    ReleaseTrust trust(settings.publicKeys, settings.appId);
    if (!IsAcceptedManifest(text)) {
        log.Manifest(text.empty() ? "not fetched (no answer)"
                                  : std::string("not accepted (no \"") + kPageEndMarker +
                                        "\" after the first character)");
        return;
    }
    if (!trust.AcceptsManifest(text, savedManifest)) {
        log.Manifest(
            "not accepted (not signed by a key of this build, for another application, or older than the "
            "kept release)");
        return;
    }
    // A disk that kept parts filled must not keep the next release out: they give their space back.
    if (!SaveManifest(text, data) && !(partials.GiveBackSpace(std::string()) && SaveManifest(text, data))) {
        log.Manifest("not saved (data/main.htm cannot be written)");
        return;
    }
    // The bytes just saved, walked where they already are rather than read back from the disk.
    CTextFileBuffer buffer;
    buffer.LoadText(std::move(text));
    ManifestList list(buffer);
    if (!list.Enter()) {
        log.Manifest(std::string("no list (no line begins with \"") + kListBeginMarker + "\")");
        return;
    }
    log.Manifest("accepted");

    CMd5Digest digest;
    ResumableDownload download(transfer, partials, shown, settings.retry);
    FileRefresh refresh(baseDir, digest, download, trust, shown);
    ListLine line;
    while (list.Next(line)) {
        if (line.kind != ListLineKind::kEntry) {
            continue;
        }
        UpdateEntry entry;
        if (ParseEntryLine(line.text, entry)) {
            log.Entry(entry, refresh.RefreshEntry(entry));
        } else {
            log.Skipped(std::string(line.text));
        }
    }
    RemoveDroppedFiles(baseDir, buffer, digest);
    // The whole list was seen: a part that no entry took belongs to no current entry.
    partials.RemoveUnused();
}
