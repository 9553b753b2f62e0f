// The update run against a given launcher directory and manifest request. WorkerMain passes the
// executable's own directory and the request its front end handed it; tests pass a temporary
// directory and a loopback server. Every path is built on `baseDir`, the launcher's
// directory with its trailing separator, so nothing depends on the current directory. An empty
// `baseDir` (the launcher could not find its directory) updates nothing and starts nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/http_transfer.h"
#include "update/compiled_parallel_downloads.h"
#include "update/download/resumable_download.h"
#include "update/install/quick_check.h"
#include "update/state/run_log.h"
#include "update/trust/compiled_app_id.h"
#include "update/trust/compiled_keys.h"

class CMd5Digest;
class HttpClient;
class RunOutcome;
class StatusSink;

// How long a launcher waits for the update of another launcher in the same directory before it goes
// on to the launch without updating.
constexpr std::chrono::seconds kUpdateLockWait(120);

// The most that parts of stopped downloads may hold together, unless one current entry is larger.
constexpr uint64_t kPartialDownloadBudget = 1024ull * 1024 * 1024;

// What a run may be given besides its directory and request. The launcher runs with the defaults;
// tests shorten the wait, the time-outs, the bounds and the pauses, and give keys of their own.
struct UpdateRunSettings {
    std::shared_ptr<HttpClient> client;  // null: the platform's client
    std::chrono::milliseconds lockWait = kUpdateLockWait;
    TransferLimits limits;
    DownloadRetry retry;
    uint64_t partialBudget = kPartialDownloadBudget;
    // The makers' public keys (base64); empty: manifests are not signed (see update/trust/release_trust.h).
    std::vector<std::string> publicKeys = CompiledPublicKeys();
    // With keys, the application a signed manifest must name; empty: any (see update/trust/release_trust.h).
    std::string appId = CompiledAppId();
    bool runLog = kRunLogBuiltIn;  // keep data/last-run.log (update/state/run_log.h)
    // Take files unchanged since they were last verified as current unread (update/install/quick_check.h).
    bool quickCheck = kQuickCheckBuiltIn;
    bool repair = false;  // --repair: digest every file whatever quickCheck says, and record them afresh
    // Out-of-date files downloaded at once; 1: one after another (update/parallel_refresh.h).
    size_t parallelDownloads = CompiledParallelDownloads();
    std::shared_ptr<CMd5Digest> digest;  // null: a plain CMd5Digest; tests count the files it reads
};

// Fetches the manifest, keeps it as data/main.htm and refreshes every listed file; nothing at all
// when `baseDir` is empty (the launcher's own directory unknown). One launcher at a time does this: the run
// holds data/update.lock throughout and, while another launcher holds it, waits up to `settings.lockWait` for
// it; a run that does not get the lock updates nothing.
void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 const UpdateRunSettings& settings = UpdateRunSettings());
// The same, telling `outcome` how far the run got with the manifest and which files it did not bring
// up to date, each as soon as it is known: a run that ends in an exception has told what it learned.
// With an empty `baseDir`, nothing (the outcome stays "not started").
void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 RunOutcome& outcome, const UpdateRunSettings& settings = UpdateRunSettings());
