// The launcher without a display: the progress window's status line becomes lines on standard output
// and the missing-program message goes to standard error.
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
#include "update/launcher_window.h"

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
    void ShowMissingProgramMessage(const std::string& text) override;
    void RequestClose() override;

    bool IsClosed() const { return m_closed; }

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
};

// Runs the worker's whole sequence with a console front end on standard output and standard error.
// Returns the process's exit status: 0, also when the main program is missing.
int RunConsoleFrontEnd();
