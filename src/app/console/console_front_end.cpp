#include "app/console/console_front_end.h"

#include "app/console/progress_line.h"
#include "app/run_sequence_settings.h"
#include "platform/terminal.h"
#include "update/run_sequence.h"

namespace {

// The download's progress texts, which follow each other many times a second.
bool IsProgressText(const std::string& text) {
    return text.rfind("更新数据", 0) == 0;
}

// The message's line break is written for a message box; a console line ends with "\n" alone.
std::string WithConsoleLineBreaks(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(std::FILE* out, std::FILE* err, bool redrawProgress, int columns)
    : m_out(out), m_err(err), m_redrawProgress(redrawProgress), m_columns(columns) {}

void ConsoleFrontEnd::SetStatusText(const std::string& text) {
    if (m_closed) {
        return;
    }
    if (m_redrawProgress && IsProgressText(text)) {
        // Back to the start of the line, the new line, then clear what is left of a longer old one.
        std::fprintf(m_out, "\r%s\x1b[K", ProgressLine(text, m_position, m_range, m_columns).c_str());
        m_progressLineOpen = true;
    } else {
        EndProgressLine();
        std::fprintf(m_out, "%s\n", text.c_str());
    }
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
    EndProgressLine();
    std::fflush(m_out);
    std::fprintf(m_err, "%s\n", WithConsoleLineBreaks(text).c_str());
    std::fflush(m_err);
}

void ConsoleFrontEnd::RequestClose() {
    if (m_closed) {
        return;
    }
    EndProgressLine();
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

void ConsoleFrontEnd::EndProgressLine() {
    if (m_progressLineOpen) {
        std::fputc('\n', m_out);
        m_progressLineOpen = false;
    }
}

int RunConsoleFrontEnd() {
    const bool terminal = IsTerminal(stdout);
    const int columns = terminal ? TerminalColumns(stdout) : 0;
    ConsoleFrontEnd frontEnd(stdout, stderr, terminal,
                             columns > 0 ? columns : ConsoleFrontEnd::kUsualColumns);
    WorkerMain(frontEnd, BuildRunSequenceSettings());
    return frontEnd.ExitStatus();
}
