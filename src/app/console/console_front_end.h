// The launcher without a display: the progress window's status line becomes lines on standard output;
// the missing-program message, and at the close a summary of what the update did not do
// (app/console/run_summary.h), go to standard error.
//
// On a terminal each download is one line with a progress bar, redrawn in place and begun afresh for
// each file. Without one every status text is a line of its own, and of a download's progress lines
// only some are printed (progress_throttle.h), its last always.
//
// The console has no user-interface thread: the sequence runs on the thread that calls
// RunConsoleFrontEnd, and every report is applied at once, before the call returns. After
// RequestClose the front end is gone: every later call does nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "app/console/progress_throttle.h"
#include "app/console/run_summary.h"
#include "update/launcher_window.h"
#include "update/run_outcome.h"

class ConsoleFrontEnd : public LauncherWindow {
  public:
    using Clock = ProgressThrottle::Clock;

    // With `redrawProgress` (a terminal `columns` wide) a download's progress is redrawn in place;
    // otherwise every status text is a line of its own. `now` tells the time (tests set it).
    ConsoleFrontEnd(std::FILE* out, std::FILE* err, bool redrawProgress, int columns = kUsualColumns,
                    std::function<Clock::time_point()> now = &Clock::now);

    // The width assumed when a terminal does not give its own.
    static constexpr int kUsualColumns = 80;

    bool IsStatusLive() override { return !m_closed; }
    bool IsProgressLive() override { return !m_closed; }
    void ReportFile(const FileReport& report) override;
    void ReportTransfer(const TransferReport& report) override;

    void SetStatusText(const std::string& text) override;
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
    void PrintLine(const std::string& text);
    // Ends the download's progress: its last line printed, the terminal's line ended.
    void EndProgress();

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_redrawProgress;
    int m_columns;
    std::function<Clock::time_point()> m_now;
    ProgressThrottle m_throttle;
    std::string m_unprinted;  // without a terminal: the latest progress line, not yet printed
    bool m_progressLineOpen = false;
    bool m_closed = false;
    RunOutcome m_outcome;
    bool m_programStarted = true;  // until the missing-program message says otherwise
};

// Runs the worker's whole sequence with a console front end on standard output and standard error.
// Returns the process's exit status (ConsoleExitStatus).
int RunConsoleFrontEnd();
