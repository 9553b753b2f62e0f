/*
 * Turns the worker's reports into console output: status texts and progress go to one stream, the
 * missing-program message and the closing summary to the other. Progress is either redrawn on one
 * open line or thinned by the throttle, with the latest skipped line held back. EndProgress
 * settles both before other output follows. The stored outcome and the program flag give the
 * summary and the exit status.
 */
#include "app/console/console_front_end.h"

#include <utility>

#include "app/console/progress_line.h"
#include "app/run_sequence_settings.h"
#include "app/status_texts.h"
#include "platform/terminal.h"
#include "update/run_sequence.h"

namespace {

// The message's line break is written for a message box; a console line ends with "\n" alone.
std::string WithConsoleLineBreaks(std::string text) {
    // Erasing the CR leaves `at` on the LF, where the search goes on: "a\r\nb" becomes "a\nb".
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(std::FILE* out, std::FILE* err, bool redrawProgress, int columns,
                                 std::function<Clock::time_point()> now)
    : m_out(out), m_err(err), m_redrawProgress(redrawProgress), m_columns(columns), m_now(std::move(now)) {}

void ConsoleFrontEnd::SetStatusText(const std::string& text) {
    if (!m_closed) {
        PrintLine(text);
    }
}

void ConsoleFrontEnd::ReportFile(const FileReport& report) {
    if (m_closed) {
        return;
    }
    // The end of a file has no text of its own here; it only settles the download's last line.
    if (report.step == FileStep::kDone || report.step == FileStep::kFailed) {
        EndProgress();
        std::fflush(m_out);
        return;
    }
    const std::string text = FileStatusText(report);
    if (!text.empty()) {
        PrintLine(text);
    }
}

void ConsoleFrontEnd::ReportTransfer(const TransferReport& report) {
    if (m_closed) {
        return;
    }
    const std::string text = TransferStatusText(report);
    if (m_redrawProgress) {
        // Back to the start of the line, the new line, then clear what is left of a longer old one.
        std::fprintf(m_out, "\r%s\x1b[K",
                     ProgressLine(text, report.received, report.expected, m_columns).c_str());
        m_progressLineOpen = true;
        std::fflush(m_out);
        return;
    }
    // The previous download's held line must come out before this one's, and the reset makes this
    // line due at once.
    if (report.opening) {
        EndProgress();
        m_throttle.Reset();
    }
    // Widened before multiplying, since 30,000,000 bytes times 100 no longer fits 32 bits. Without
    // an expected length the percentage stays 0, so after the first line only the elapsed time
    // lets lines through.
    const int64_t percent =
        report.expected > 0 ? static_cast<int64_t>(report.received) * 100 / report.expected : 0;
    if (m_throttle.Take(percent, m_now())) {
        // The held line is older than the one being printed; kept, it would come out after it.
        m_unprinted.clear();
        std::fprintf(m_out, "%s\n", text.c_str());
        std::fflush(m_out);
    } else {
        m_unprinted = text;
    }
}

void ConsoleFrontEnd::PrintLine(const std::string& text) {
    EndProgress();
    std::fprintf(m_out, "%s\n", text.c_str());
    std::fflush(m_out);
}

void ConsoleFrontEnd::ShowRunOutcome(const RunOutcome& outcome) {
    if (!m_closed) {
        m_outcome = outcome;
    }
}

void ConsoleFrontEnd::ShowMissingProgramMessage(const std::string& text) {
    if (m_closed) {
        return;
    }
    m_programStarted = false;
    EndProgress();
    std::fflush(m_out);
    std::fprintf(m_err, "%s\n", WithConsoleLineBreaks(text).c_str());
    std::fflush(m_err);
}

void ConsoleFrontEnd::RequestClose() {
    if (m_closed) {
        return;
    }
    EndProgress();
    std::fflush(m_out);
    for (const std::string& line : SummaryLines(m_outcome)) {
        std::fprintf(m_err, "%s\n", line.c_str());
    }
    std::fflush(m_err);
    m_closed = true;
}

ConsoleExitStatus ConsoleFrontEnd::ExitStatus() const {
    return ExitStatusOf(m_outcome.Result(), m_programStarted);
}

// Clears whatever it prints, so a second call in a row writes nothing.
void ConsoleFrontEnd::EndProgress() {
    if (m_progressLineOpen) {
        std::fputc('\n', m_out);
        m_progressLineOpen = false;
    }
    if (!m_unprinted.empty()) {
        std::fprintf(m_out, "%s\n", m_unprinted.c_str());
        m_unprinted.clear();
    }
}

int RunConsoleFrontEnd() {
    const bool terminal = IsTerminal(stdout);
    const int columns = terminal ? TerminalColumns(stdout) : 0;
    ConsoleFrontEnd frontEnd(stdout, stderr, terminal,
                             columns > 0 ? columns : ConsoleFrontEnd::kUsualColumns);
    // The sequence runs to its end inside this call, so the exit status is read from the final
    // outcome.
    WorkerMain(frontEnd, BuildRunSequenceSettings());
    return frontEnd.ExitStatus();
}
