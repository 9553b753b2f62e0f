// The progress window's status line and progress bar as the worker thread sees them.
//
// Every method is called on the worker thread. Each call returns only after the user-interface thread
// has applied it (or found the window gone), so reports never queue up and a download advances in
// step with the window. A window that has gone away answers "not live" and ignores every call.
#pragma once

#include <cstdint>
#include <string>

class StatusSink {
  public:
    virtual ~StatusSink() = default;

    // The live-window tests, asked anew before every report.
    virtual bool IsStatusLive() = 0;
    virtual bool IsProgressLive() = 0;

    // Replaces the status line's whole text (UTF-8).
    virtual void SetStatusText(const std::string& text) = 0;
    // The bar's range becomes 0 to `high`.
    virtual void SetProgressRange(int32_t high) = 0;
    // The bar's position becomes `position`.
    virtual void SetProgressPos(int32_t position) = 0;

    // A download chunk's report: the bar's position, then the status text if the status line is
    // live. The same as those calls in that order; a front end whose calls cross threads may make
    // the pair one crossing, which is most of a report's cost.
    virtual void SetProgressPosAndText(int32_t position, const std::string& text) {
        SetProgressPos(position);
        if (IsStatusLive()) {
            SetStatusText(text);
        }
    }
};
