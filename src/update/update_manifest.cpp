#include "update/update_manifest.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "lorvane_config.h"
#include "net/http_transfer.h"
#include "net/status_sink.h"
#include "platform/exclusive_file_lock.h"
#include "platform/file_operations.h"
#include "platform/http_client.h"
#include "platform/stdio_file.h"
#include "update/dropped_files.h"
#include "update/entry_permissions.h"
#include "update/file_refresh.h"
#include "update/launcher_window.h"
#include "update/update_entry.h"
#include "update/update_run.h"
#include "util/code_page.h"
#include "util/md5_digest.h"
#include "util/paths.h"
#include "util/text_file_buffer.h"

namespace {

// The version number the launcher reports to the update server.
constexpr int kReportedVersion = 201;

// How often a waiting launcher tries the update lock again.
constexpr std::chrono::milliseconds kLockRetry(100);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The answer counts as a manifest when its end-of-page marker is found after at least one character;
// a marker at the very start does not count.
bool IsAcceptable(const std::string& text) {
    return !text.empty() && FindText(text, "[HTML_END]", ManifestLeadByteRule()) > 0;
}

// Writes the manifest as raw bytes; true once the file has been created and closed.
bool SaveManifest(const std::string& text, const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(OpenStdioFile(path, "wb"));
    if (!file) {
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), file.get());
    return true;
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

std::string UpdateRequestUrl() {
    return std::string(LORVANE_UPDATE_SCHEME) + "://" + LORVANE_UPDATE_HOST +
           "/tv/main.asp?flag=u&Ver=" + std::to_string(kReportedVersion);
}

void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink,
                 const UpdateRunSettings& settings) {
    // Without the launcher's directory there is no application to update: every relative path would
    // land in the current directory.
    if (baseDir.empty()) {
        return;
    }
    const std::string data = baseDir + "data" + kPathSeparator;
    EnsureDirectories(data);
    // Two launchers updating at once would share the temporary files and install over each other.
    ExclusiveFileLock lock;
    if (!TakeUpdateLock(lock, data + "update.lock", settings.lockWait)) {
        return;
    }
    // A run killed during a download or an unpacking leaves its files behind; they are never reused.
    RemoveRefreshLeftovers(baseDir);

    CHttpTransfer transfer(settings.client ? settings.client : CreateHttpClient());
    std::string text;
    transfer.FetchText(manifestUrl, text);

    const std::string savedManifest = data + "main.htm";
    // A copy left by an earlier run is never processed: only this run's accepted answer is.
    if (!IsAcceptable(text) || !SaveManifest(text, savedManifest)) {
        return;
    }
    CTextFileBuffer buffer;
    if (buffer.LoadFile(savedManifest.c_str()) != 0) {
        return;
    }
    char line[kManifestLineCapacity];
    if (buffer.SeekLine("[FILE_LIST_BEGIN]", line, sizeof line) != 0) {
        return;
    }

    CMd5Digest digest;
    FileRefresh refresh(baseDir, digest, transfer, sink);
    while (buffer.NextDataLine(line, sizeof line) == 0) {
        if (std::strcmp(line, "[FILE_LIST_END]") == 0) {
            break;
        }
        UpdateEntry entry;
        if (ParseEntryLine(line, entry)) {
            entry.permissions = PublishedPermissions(line);
            refresh.RefreshEntry(entry);
        }
    }
    RemoveDroppedFiles(baseDir, savedManifest, digest);
}

void RunUpdate(LauncherWindow& window) {
    RunUpdateIn(GetModuleDir(), UpdateRequestUrl(), window);
}
