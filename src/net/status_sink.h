// What the update run tells its front end while it works: values, never words. The file refresh
// reports each file's steps, the transfer each download's bytes; the front end chooses the texts.
//
// Every method is called on the worker thread, one call after another; with downloads in flight
// side by side, on the threads of those downloads, still one call after another (the run serializes
// them: update/combined_progress.h). A front end may apply a
// transfer report later than the call, coalesced with the ones after it (the window does: a
// download must never wait for a redraw), but it applies the latest one before any later file
// report. A window that has gone away answers "not live" and ignores every call.
#pragma once

#include <cstdint>
#include <string>

// The steps of one file's refresh, in the order they come. A file whose digest matches reports
// kChecking alone (one vouched for by the quick check, nothing); from kDownloading on, a file's
// refresh always ends with kDone or kFailed.
enum class FileStep {
    kChecking,     // its digest is being read
    kDownloading,  // it differs: the download begins (the one step the default texts show)
    kUnpacking,    // the archive's first entry is being unpacked
    kInstalling,   // verified; being put in place
    kDone,         // in place
    kFailed,       // left as it was; why is the entry's outcome in the run's (update/run_outcome.h)
};

struct FileReport {
    FileStep step = FileStep::kChecking;
    std::string path;  // as the file is named on the disk, relative to the launcher (UTF-8)
};

// One download's progress. The bar's range and position are 32-bit counts, as the controls take
// them: `received` wraps past 2 GiB and `expected` is held at INT32_MAX.
struct TransferReport {
    bool opening = false;  // the body has not begun: the download's first report
    int32_t received = 0;  // bytes the file holds, those of an earlier attempt included
    int32_t expected = 1;  // the whole file's size; 1 when the server gave none
};

class StatusSink {
  public:
    virtual ~StatusSink() = default;

    // The live-window tests, asked anew before every report.
    virtual bool IsStatusLive() = 0;
    virtual bool IsProgressLive() = 0;

    virtual void ReportFile(const FileReport& report) = 0;
    virtual void ReportTransfer(const TransferReport& report) = 0;
};
