#include "update/update_run.h"

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/exclusive_file_lock.h"
#include "platform/file_operations.h"
#include "platform/http_client.h"
#include "update/delta/delta_rebuild.h"
#include "update/download/partial_downloads.h"
#include "update/download/resumable_download.h"
#include "update/install/dropped_files.h"
#include "update/install/file_refresh.h"
#include "update/manifest/manifest_reader.h"
#include "update/parallel_refresh.h"
#include "update/printable_status.h"
#include "update/run_outcome.h"
#include "update/state/launcher_files.h"
#include "update/state/run_log.h"
#include "update/state/working_files.h"
#include "update/trust/release_trust.h"
#include "update/update_run.h"
#include "util/md5_digest.h"
#include "util/paths.h"
#include "util/text_file_buffer.h"

namespace {

// How often a waiting launcher tries the update lock again.
constexpr std::chrono::milliseconds kLockRetry(100);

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

QuickCheckMode QuickCheckModeOf(const UpdateRunSettings& settings) {
    if (!settings.quickCheck) {
        return QuickCheckMode::kOff;
    }
    return settings.repair ? QuickCheckMode::kRepair : QuickCheckMode::kOn;
}

}  // namespace

void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 const UpdateRunSettings& settings) {
    RunOutcome unused;
    RunUpdateIn(baseDir, manifestUrl, sink, unused, settings);
}

void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 RunOutcome& outcome, const UpdateRunSettings& settings) {
    // Without the launcher's own directory every path would be taken from the current directory.
    if (baseDir.empty()) {
        return;
    }
    if (!PrepareDataDirectory(baseDir)) {
        outcome.Manifest(ManifestOutcome::kDataUnusable);
        return;
    }
    const std::string data = baseDir + kDataDirectoryName + kPathSeparator;
    // Two launchers updating at once would share the temporary files and install over each other.
    ExclusiveFileLock lock;
    if (!TakeUpdateLock(lock, data + kUpdateLockName, settings.lockWait)) {
        outcome.Manifest(ManifestOutcome::kLockBusy);
        return;
    }
    // A run killed during a download, an unpacking or an install leaves its files behind; they are
    // never reused. What this run leaves goes when it ends, however it ends.
    RunLeftoversCleanup leftovers(baseDir);
    PrintableStatusSink shown(sink);
    PartialDownloads partials(data + kPartialDirectoryName + kPathSeparator, settings.partialBudget);

    // Only the run holding the lock keeps the log, so that two runs never write it at once.
    RunLog log(settings.runLog, data, manifestUrl);

    // Several transfers in flight gain most from HTTP/2 where the system's client must be asked for it,
    // and share one session so that they are streams on one connection.
    HttpClientDefaults defaults;
    defaults.offer_http2 = settings.parallelDownloads > 1;
    defaults.transfers_in_flight =
        settings.parallelDownloads > 1 ? static_cast<uint32_t>(settings.parallelDownloads) : 1;
    const std::shared_ptr<HttpClient> client = settings.client ? settings.client : CreateHttpClient(defaults);
    CHttpTransfer transfer(client, settings.limits);
    std::string text;
    transfer.FetchText(manifestUrl, text);

    const std::string savedManifest = data + kSavedManifestName;
    // A copy left by an earlier run is never processed: only this run's accepted answer is. With keys
    // compiled in, an answer the maker did not sign, one signed for another application, or an older
    // release than the kept one, counts as no answer at all.
    ReleaseTrust trust(settings.publicKeys, settings.appId);
    if (!IsAcceptedManifest(text)) {
        outcome.Manifest(text.empty() ? ManifestOutcome::kNoAnswer : ManifestOutcome::kNotAManifest);
        log.Manifest(text.empty() ? "not fetched (no answer)"
                                  : std::string("not accepted (no \"") + kPageEndMarker +
                                        "\" after the first character)");
        return;
    }
    if (!trust.AcceptsManifest(text, savedManifest, settings.limits.textMaxBytes)) {
        outcome.Manifest(ManifestOutcome::kNotTrusted);
        log.Manifest(
            "not accepted (not signed by a key of this build, for another application, or older than the "
            "kept release)");
        return;
    }
    // A disk that kept parts filled must not keep the next release out: they give their space back.
    if (!ReplaceOwnFile(baseDir, kSavedManifestName, text) &&
        !(partials.GiveBackSpace(std::string()) && ReplaceOwnFile(baseDir, kSavedManifestName, text))) {
        outcome.Manifest(ManifestOutcome::kNotSaved);
        log.Manifest("not saved (data/main.htm cannot be written)");
        return;
    }
    // The bytes just saved, walked where they already are rather than read back from the disk.
    CTextFileBuffer buffer;
    buffer.LoadText(std::move(text));
    ManifestList list(buffer);
    if (!list.Enter()) {
        outcome.Manifest(ManifestOutcome::kNoList);
        log.Manifest(std::string("no list (no line begins with \"") + kListBeginMarker + "\")");
        return;
    }
    outcome.Manifest(ManifestOutcome::kAccepted);
    log.Manifest("accepted");

    const std::shared_ptr<CMd5Digest> digest =
        settings.digest ? settings.digest : std::make_shared<CMd5Digest>();
    ResumableDownload download(transfer, partials, shown, settings.retry);
    // A delta's ranges go out several at once on connections of their own, from the platform's client
    // and within what is left of the run; a run given a client of its own (a test's) keeps to it.
    TransferMaker deltaConnections;
    if (!settings.client) {
        deltaConnections = [&transfer, limits = settings.limits] {
            TransferLimits left = limits;
            left.runWhole = transfer.TimeLeft();
            return std::make_unique<CHttpTransfer>(CreateHttpClient(), left);
        };
    }
    DeltaRebuild delta(transfer, *digest, shown, deltaConnections);
    FileRefresh refresh(baseDir, *digest, download, trust, shown, QuickCheckModeOf(settings), &delta);
    if (settings.parallelDownloads > 1) {
        TransferLimits left = settings.limits;
        left.runWhole = transfer.TimeLeft();
        const TransfersInFlight transfers{client, left, partials, settings.retry, settings.parallelDownloads};
        RefreshInParallel(list, refresh, transfers, shown, log, outcome);
    } else {
        ListLine line;
        // One entry for the whole list: each line is read into the room the last one left.
        UpdateEntry entry;
        while (list.Next(line)) {
            if (line.kind != ListLineKind::kEntry) {
                continue;
            }
            if (ParseEntryLine(line.text, entry)) {
                const RefreshOutcome refreshed = refresh.RefreshEntry(entry);
                log.Entry(entry, refreshed);
                outcome.Entry(entry, refreshed);
            } else {
                log.Skipped(std::string(line.text));
            }
        }
    }
    RemoveDroppedFiles(baseDir, buffer, *digest);
    // The whole list was seen: a part that no entry took belongs to no current entry.
    partials.RemoveUnused();
}
