#include "update/parallel_refresh.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "update/combined_progress.h"
#include "update/delta/delta_rebuild.h"
#include "update/download/partial_downloads.h"
#include "update/install/file_refresh.h"
#include "update/manifest/manifest_path.h"
#include "update/manifest/manifest_reader.h"
#include "update/run_outcome.h"
#include "update/state/run_log.h"
#include "util/md5_digest.h"

namespace {

// One line of the list, in its order, with what became of it.
struct ListItem {
    UpdateEntry entry;
    std::string skipped;  // the line's text when it is no entry the reader understands
    bool isEntry = false;
    bool later = false;  // names a file already in flight: refreshed once the transfers have ended
    std::optional<RefreshOutcome> outcome;
    std::optional<OutOfDateFile> file;  // out of date: its download is waiting or under way
};

// Whether two names are one file: compared without case, as the file systems of Windows and of many
// shares do, so that no two downloads ever write one file.
std::string FileKey(const std::string& manifestName) {
    std::string relative;
    if (!LocalRelativePath(manifestName, relative)) {
        return std::string();
    }
    std::string key = ToNativeSeparators(relative);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// The threads of the transfers, joined however the run leaves the scope.
class TransferThreads {
  public:
    ~TransferThreads() {
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    template <typename Body>
    void Start(Body body) {
        m_threads.emplace_back(std::move(body));
    }

  private:
    std::vector<std::thread> m_threads;
};

// Downloads the waiting files of `items`, up to `transfers.count` at once.
void DownloadWaiting(std::vector<ListItem>& items, FileRefresh& refresh, const TransfersInFlight& transfers,
                     StatusSink& shown) {
    std::vector<ListItem*> waiting;
    uint64_t total = 0;
    for (ListItem& item : items) {
        if (item.file) {
            waiting.push_back(&item);
            const auto size = PayloadSize(item.entry, IsZipDownload(item.entry.url));
            total += size ? *size : 0;
        }
    }
    if (waiting.empty()) {
        return;
    }
    const size_t count = std::min(transfers.count, waiting.size());
    CombinedProgress progress(shown, total, count);
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    {
        TransferThreads threads;
        for (size_t lane = 0; lane < count; ++lane) {
            threads.Start([&, lane] {
                // Nothing escapes the thread: an exception ends this transfer and, after their
                // current file, the others.
                try {
                    CHttpTransfer transfer(transfers.client, transfers.limits);
                    StatusSink& sink = progress.Lane(lane);
                    ResumableDownload download(transfer, transfers.partials, sink, transfers.retry);
                    CMd5Digest digest;  // a digest object is used by one thread at a time
                    // A delta's ranges keep to this transfer's connection: the transfers in flight
                    // are the run's connections.
                    DeltaRebuild delta(transfer, digest, sink);
                    DownloadPlace place = refresh.PlaceOfTransfer(lane, download, sink, digest, &delta);
                    for (size_t index = next++; index < waiting.size() && !stop; index = next++) {
                        ListItem& item = *waiting[index];
                        progress.BeginFile(lane, PayloadSize(item.entry, IsZipDownload(item.entry.url)));
                        const RefreshOutcome outcome = refresh.Update(*item.file, place);
                        progress.EndFile(lane);
                        item.outcome = outcome;
                    }
                } catch (...) {
                    stop = true;
                    std::lock_guard<std::mutex> hold(failureLock);
                    if (!failure) {
                        failure = std::current_exception();
                    }
                }
            });
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Tell(const ListItem& item, RunLog& log, RunOutcome& outcome) {
    if (!item.isEntry) {
        log.Skipped(item.skipped);
    } else if (item.outcome) {
        log.Entry(item.entry, *item.outcome);
        outcome.Entry(item.entry, *item.outcome);
    }
}

}  // namespace

void RefreshInParallel(ManifestList& list, FileRefresh& refresh, const TransfersInFlight& transfers,
                       StatusSink& shown, RunLog& log, RunOutcome& outcome) {
    std::vector<ListItem> items;
    std::set<std::string> inFlight;
    ListLine line;
    while (list.Next(line)) {
        if (line.kind != ListLineKind::kEntry) {
            continue;
        }
        ListItem item;
        item.isEntry = ParseEntryLine(line.text, item.entry);
        if (!item.isEntry) {
            item.skipped = std::string(line.text);
        } else {
            const std::string key = FileKey(item.entry.relativePath);
            item.later = !key.empty() && inFlight.count(key) != 0;
            if (!item.later) {
                OutOfDateFile file;
                item.outcome = refresh.Check(item.entry, file);
                if (!item.outcome) {
                    item.file = std::move(file);
                    inFlight.insert(key);
                }
            }
        }
        items.push_back(std::move(item));
    }
    try {
        DownloadWaiting(items, refresh, transfers, shown);
    } catch (...) {
        for (const ListItem& item : items) {
            Tell(item, log, outcome);
        }
        throw;
    }
    for (ListItem& item : items) {
        if (item.later) {
            item.outcome = refresh.RefreshEntry(item.entry);
        }
        Tell(item, log, outcome);
    }
}
