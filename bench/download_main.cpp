// bench_download: one DownloadFile into a file, with its reports going to the console front end, to
// the desktop window (under a display), or nowhere. Prints the transfer's own duration in seconds on
// standard error, so that the window's start-up is not counted against the download.
//
//   bench_download console|window|none URL PATH
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/console/console_front_end.h"
#include "app/desktop_front_end.h"
#include "net/http_transfer.h"
#include "update/launcher_window.h"

namespace {

// The worker body is a plain function, as the front end takes it; it finds its job here.
std::string g_url;
std::string g_path;
int g_result = -1;
double g_seconds = 0.0;

void TimedDownload(StatusSink* sink) {
    CHttpTransfer transfer;
    auto start = std::chrono::steady_clock::now();
    g_result = transfer.DownloadFile(g_url, g_path, sink);
    g_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int WindowWorker(LauncherWindow& window) {
    // The first report returns once the main loop runs; the pause lets the window map and paint, so
    // the download is measured against a window that is on the screen, as in a real run.
    window.SetStatusText("bench");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    TimedDownload(&window);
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
        TimedDownload(&console);
    } else if (mode == "none") {
        TimedDownload(nullptr);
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
