// The refresh of the list with several downloads in flight (LORVANE_PARALLEL_DOWNLOADS above 1).
// Every entry is checked first, one after another on the calling thread, as without it; the files
// found out of date are then downloaded, unpacked, verified and installed by up to `count` transfers
// side by side, each on a thread of its own with its own transfer (the client decides how they share
// connections). Each file's outcome is its own:
// one that fails, stalls or sends the wrong bytes leaves the others as they go. Two entries naming one
// file are never in flight together: a later one is refreshed after the others, as it would be alone.
// The log and the outcome hear of every entry in the list's order once the transfers have ended.
#pragma once

#include <cstddef>
#include <memory>

#include "net/http_transfer.h"
#include "update/download/resumable_download.h"

class FileRefresh;
class HttpClient;
class ManifestList;
class PartialDownloads;
class RunLog;
class RunOutcome;
class StatusSink;

// What the transfers in flight share with the run. The client, store and limits are the run's; the
// limits' `runWhole` is what is left of the run's own.
struct TransfersInFlight {
    std::shared_ptr<HttpClient> client;
    TransferLimits limits;
    PartialDownloads& partials;
    DownloadRetry retry;
    size_t count;
};

// Walks the entered list to its end. `shown` is the run's sink. An exception of a transfer ends the
// others after their current file; the entries that ended are told, then it is thrown on.
void RefreshInParallel(ManifestList& list, FileRefresh& refresh, const TransfersInFlight& transfers,
                       StatusSink& shown, RunLog& log, RunOutcome& outcome);
