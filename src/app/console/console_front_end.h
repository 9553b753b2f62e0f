// The launcher without a display: the progress window's status line becomes lines on standard output;
// the missing-program message, and at the close a summary of what the update did not do
// (app/console/run_summary.h), go to standard error.
//
// The console has no user-interface thread: the sequence runs on the thread that calls
// RunConsoleFrontEnd, and every report is applied at once, before the call returns. After
// RequestClose the front end is gone: every later call does nothing.
#pragma once

#include <cstdio>

#include "app/console/run_summary.h"
#include "update/launcher_window.h"
#include "update/run_outcome.h"

class ConsoleFrontEnd : public LauncherWindow {
  public:
    // With `redrawProgress` (a terminal `columns` wide), the download's progress texts share one line
    // with a progress bar, redrawn in place; otherwise every status text is a line of its own.
    ConsoleFrontEnd(std::FILE* out, std::FILE* err, bool redrawProgress, int columns = kUsualColumns);

    // The width assumed when a terminal does not give its own.
    static constexpr int kUsualColumns = 80;

    bool IsStatusLive() override { return !m_closed; }
    bool IsProgressLive() override { return !m_closed; }
    void SetStatusText(const std::string& text) override;
    // Kept for the bar on a terminal, drawn with the next progress text.
    void SetProgressRange(int32_t high) override { m_range = high; }
    void SetProgressPos(int32_t position) override { m_position = position; }

    void RaiseTopmost() override {}
    // Kept for the summary at the close.
    void ShowRunOutcome(const RunOutcome& outcome) override;
    void ShowMissingProgramMessage(const std::string& text) override;
    // Writes the summary when the update did not complete, then ends the front end.
    void RequestClose() override;

    bool IsClosed() const { return m_closed; }
    // From the outcome shown (none: the update did not start) and whether the main program started.
    ConsoleExitStatus ExitStatus() const;

  private:
    void EndProgressLine();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_redrawProgress;
    int m_columns;
    int32_t m_range = 0;
    int32_t m_position = 0;
    bool m_progressLineOpen = false;
    bool m_closed = false;
    RunOutcome m_outcome;
    bool m_programStarted = true;  // until the missing-program message says otherwise
};

// Runs the worker's whole sequence with a console front end on standard output and standard error.
// Returns the process's exit status (ConsoleExitStatus).
int RunConsoleFrontEnd();
