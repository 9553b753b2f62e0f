// bench_download: one download as the launcher's file refresh makes it (ResumableDownload::Fetch: the
// partial-download store, the opening and body read of CHttpTransfer, the move into place), with the
// reports going through the run's printable-status filter to the console front end, to the desktop
// window (under a display), or nowhere. Prints the download's own duration in seconds on standard
// error, so that the window's start-up is not counted against it.
//
//   bench_download console|window|none URL PATH
//
// The store lives in PATH.partial/ as data/partial/ lives beside the launcher's download file: the
// store makes it for the record it writes first, the bytes go to a part file there, are renamed to
// PATH at the end, and the emptied directory goes.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "app/console/console_front_end.h"
#include "app/desktop_front_end.h"
#include "net/http_transfer.h"
#include "platform/directories.h"
#include "update/download/partial_downloads.h"
#include "update/download/resumable_download.h"
#include "update/launcher_window.h"
#include "update/manifest/update_entry.h"
#include "update/printable_status.h"
#include "update/update_run.h"

namespace {

// The worker body is a plain function, as the front end takes it; it finds its job here.
std::string g_url;
std::string g_path;
int g_result = -1;
double g_seconds = 0.0;

// A sink with neither status line nor bar: the transfer asks for no length and reports nothing.
class NoReports : public StatusSink {
  public:
    bool IsStatusLive() override { return false; }
    bool IsProgressLive() override { return false; }
    void ReportFile(const FileReport&) override {}
    void ReportTransfer(const TransferReport&) override {}
};

void TimedDownload(StatusSink& sink) {
    PartialDownloads store(g_path + ".partial" + kPathSeparator, kPartialDownloadBudget);
    CHttpTransfer transfer;
    PrintableStatusSink shown(sink);
    // No pauses: a failed attempt is reported as a failure, not hidden in the time of a retry.
    DownloadRetry once;
    once.pauses.clear();
    ResumableDownload download(transfer, store, shown, once);
    UpdateEntry entry;
    entry.expectedDigest = std::string(32, '0');  // only names the part; nothing checks it here
    entry.url = g_url;

    auto start = std::chrono::steady_clock::now();
    g_result = download.Fetch(entry, g_path, std::nullopt) == DownloadResult::kDownloaded ? 0 : 1;
    g_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int WindowWorker(LauncherWindow& window) {
    // The first report returns once the main loop runs; the pause lets the window map and paint, so
    // the download is measured against a window that is on the screen, as in a real run.
    window.SetStatusText("bench");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TimedDownload(window);
    window.RequestClose();
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: bench_download console|window|none URL PATH\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return Usage();
    }
    std::string mode = argv[1];
    g_url = argv[2];
    g_path = argv[3];
    if (mode == "console") {
        ConsoleFrontEnd console(stdout, stderr, false);
        TimedDownload(console);
    } else if (mode == "none") {
        NoReports none;
        TimedDownload(none);
    } else if (mode == "window") {
        if (!RunDesktopFrontEnd(&WindowWorker)) {
            std::fprintf(stderr, "bench_download: no display\n");
            return 1;
        }
    } else {
        return Usage();
    }
    std::fprintf(stderr, "result=%d seconds=%.6f\n", g_result, g_seconds);
    return g_result == 0 ? 0 : 1;
}
