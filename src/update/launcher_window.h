// The progress window as the worker thread sees it: the status sink, the run's own status texts, the
// run's outcome and the three window operations of the launch. Every method is called on the worker
// thread; those declared here return after the user-interface thread has handled them (the sink's
// transfer reports may not wait: status_sink.h). Once the window is gone, every call returns at once
// and does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "net/status_sink.h"

class RunOutcome;

class LauncherWindow : public StatusSink {
  public:
    // Replaces the status line's whole text (UTF-8): the run's start and end, which the front end's
    // settings give the run sequence.
    virtual void SetStatusText(const std::string& text) = 0;
    // Keeps the window above the main program while it starts.
    virtual void RaiseTopmost() = 0;
    // The missing-program message (UTF-8), or the one for a program that cannot be started, modal
    // over the window; returns after the user closed it.
    virtual void ShowMissingProgramMessage(const std::string& text) = 0;
    // What the update run achieved, once it has ended, before the end text and the launch. The
    // windows show nothing of it; the console sums up what failed when it closes.
    virtual void ShowRunOutcome(const RunOutcome& /*outcome*/) {}
    // Ends the window's run; the process ends with it.
    virtual void RequestClose() = 0;
    // The native handle of the window, as the owner of what the system shows while it starts the main
    // program (a prompt for a program from the internet); 0 where the system shows nothing of its own.
    virtual std::uintptr_t OwnerHandle() const { return 0; }
};
