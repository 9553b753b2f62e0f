/*
 * Formats byte counts and draws the bar on a stdio stream. Each draw overwrites the last on the
 * same line; m_drawn and m_lastDraw carry over between updates to limit the rate and to tell the
 * destructor whether there is a line to erase.
 */
#include "cli/progress_bar.h"

namespace {

constexpr int kBarWidth = 30;
// Redrawing on every small file would cost more than the files themselves.
constexpr std::chrono::milliseconds kRedrawInterval(100);

}  // namespace

std::string FormatBytes(uint64_t bytes) {
    const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1536 becomes 1.5 with unit 1, "1.5 KB". TB is the last unit, so larger values just grow.
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    }
    return text;
}

TerminalProgressBar::TerminalProgressBar(std::FILE* stream) : m_stream(stream) {}

TerminalProgressBar::~TerminalProgressBar() {
    if (m_drawn) {
        std::fputs("\r\033[K", m_stream);  // leave the line clean for the summary
        std::fflush(m_stream);
    }
}

void TerminalProgressBar::Update(size_t filesDone, size_t filesTotal, uint64_t bytesDone,
                                 uint64_t bytesTotal) {
    auto now = std::chrono::steady_clock::now();
    bool finished = filesDone == filesTotal;
    // The first and the final update are drawn whatever the time.
    if (m_drawn && !finished && now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    m_drawn = true;
    // When there are no bytes to count, as with only empty files, the file count drives the bar;
    // with no files either it is full.
    double fraction = bytesTotal > 0 ? static_cast<double>(bytesDone) / static_cast<double>(bytesTotal)
                                     : (filesTotal > 0 ? static_cast<double>(filesDone) / filesTotal : 1.0);
    // Bytes 1 of 4 give 7 marks and 23 dashes. The fraction must not exceed 1, or the dash count
    // goes negative.
    int filled = static_cast<int>(fraction * kBarWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '-');
    std::fprintf(m_stream, "\r\033[K[%s] %3d%%  %zu/%zu files  %s / %s", bar.c_str(),
                 static_cast<int>(fraction * 100.0), filesDone, filesTotal, FormatBytes(bytesDone).c_str(),
                 FormatBytes(bytesTotal).c_str());
    std::fflush(m_stream);
}
