/*
 * Turns the update run's reports into status line text by filling catalogue templates with each
 * report's path or numbers.
 */
#include "app/status_texts.h"

#include "app/texts.h"

std::string FileStatusText(const FileReport& report) {
    if (report.step != FileStep::kDownloading) {
        return std::string();
    }
    return FillText(Text(TextKey::kFileUpdate), {{"path", report.path}});
}

std::string TransferStatusText(const TransferReport& report) {
    const std::string total = std::to_string(report.expected);
    if (report.opening) {
        return FillText(Text(TextKey::kDownloadStart), {{"total", total}});
    }
    // Widened to 64 bits before the multiplication by 100. The division truncates, so 2 of 3 gives
    // 66; an expected size of zero or less gives 0 instead of dividing by zero.
    const int64_t percent =
        report.expected > 0 ? static_cast<int64_t>(report.received) * 100 / report.expected : 0;
    return FillText(Text(TextKey::kDownloadProgress), {{"received", std::to_string(report.received)},
                                                       {"total", total},
                                                       {"percent", std::to_string(percent)}});
}
