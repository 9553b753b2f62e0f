// Reports on their way from the update run to the window or the terminal. An entry's path comes from
// the manifest, and a terminal obeys control characters: an escape sequence in a path could clear the
// screen, set the title or type into the shell. Every report of the run passes through here,
// whichever front end shows it.
#pragma once

#include <string>

#include "net/status_sink.h"

// `utf8` with every control character replaced by U+FFFD: C0 controls, DEL, C1 controls (U+0080 to
// U+009F, which some terminals obey like escape sequences) and the bidirectional overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069), which reorder what is shown. Bytes that are not
// well-formed UTF-8 are replaced too, one U+FFFD per byte: a terminal in an 8-bit code page reads a
// lone 0x9B as a control.
std::string PrintableText(const std::string& utf8);

// Passes every report on to `shown`, file paths through PrintableText. Same thread and contract as
// the sink it wraps, which must outlive it.
class PrintableStatusSink : public StatusSink {
  public:
    explicit PrintableStatusSink(StatusSink& shown) : m_shown(shown) {}

    bool IsStatusLive() override { return m_shown.IsStatusLive(); }
    bool IsProgressLive() override { return m_shown.IsProgressLive(); }
    void ReportFile(const FileReport& report) override {
        FileReport printable = report;
        printable.path = PrintableText(report.path);
        m_shown.ReportFile(printable);
    }
    void ReportTransfer(const TransferReport& report) override { m_shown.ReportTransfer(report); }

  private:
    StatusSink& m_shown;
};
