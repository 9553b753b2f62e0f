// The launcher without a display: the progress window's status line becomes lines on standard output
// and the missing-program message goes to standard error.
//
// The console has no user-interface thread: the sequence runs on the thread that calls
// RunConsoleFrontEnd, and every report is applied at once, before the call returns. After
// RequestClose the front end is gone: every later call does nothing.
#pragma once

#include <cstdio>

#include "update/launcher_window.h"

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
    void ShowMissingProgramMessage(const std::string& text) override;
    void RequestClose() override;

    bool IsClosed() const { return m_closed; }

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
};

// Runs the worker's whole sequence with a console front end on standard output and standard error.
// Returns the process's exit status: 0, also when the main program is missing.
int RunConsoleFrontEnd();
