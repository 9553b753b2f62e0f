// Status texts on their way to the window or the terminal: control characters and malformed UTF-8
// never pass, everything else passes unchanged.
#include "update/printable_status.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A well-formed control character becomes one of these however many bytes it takes, while a
// malformed sequence gives one for each of its bytes: C2 80 yields one, C0 AF yields two and F4 90
// 80 80 yields four.
const std::string kReplaced = "\xEF\xBF\xBD";  // U+FFFD

TEST(PrintableText, ReplacesControlsAndMalformedBytesAndKeepsTheRest) {
    const struct {
        const char* name;
        // Held as std::string so that a text can contain a zero byte, which needs the explicit
        // length, as in the three-byte "a\0b". Some literals below are split because a hex escape
        // takes every hex digit that follows: "\x9b2J" unsplit would read the 2 as part of the
        // escape.
        std::string text;
        std::string shown;
    } cases[] = {
        {"ASCII", "更新文件:a b/c.txt ....", "更新文件:a b/c.txt ...."},
        {"four-byte character", "\xF0\x9F\x93\x81 x", "\xF0\x9F\x93\x81 x"},
        {"escape sequences", "\x1b[2J\x1b]0;t\x07", kReplaced + "[2J" + kReplaced + "]0;t" + kReplaced},
        {"line breaks, tab, backspace", "a\r\nb\tc\b",
         "a" + kReplaced + kReplaced + "b" + kReplaced + "c" + kReplaced},
        {"zero byte", std::string("a\0b", 3), "a" + kReplaced + "b"},
        {"DEL", "a\x7f", "a" + kReplaced},
        {"C1 controls",
         "\xC2\x80\xC2\x9B"
         "1m\xC2\x9F",
         kReplaced + kReplaced + "1m" + kReplaced},
        {"first character past C1", "\xC2\xA0", "\xC2\xA0"},
        {"bidirectional override and isolate",
         "\xE2\x80\xAE"
         "gpj.exe\xE2\x81\xA6",
         kReplaced + "gpj.exe" + kReplaced},
        {"neighbours of the bidirectional controls", "\xE2\x80\xA9\xE2\x80\xAF", "\xE2\x80\xA9\xE2\x80\xAF"},
        {"lone C1 byte",
         "a\x9b"
         "2J",
         "a" + kReplaced + "2J"},
        {"cut sequence at the end", "a\xE6\x95", "a" + kReplaced + kReplaced},
        {"cut sequence before ASCII", "\xE6\x95x", kReplaced + kReplaced + "x"},
        {"overlong slash", "\xC0\xAF", kReplaced + kReplaced},
        {"overlong escape", "\xC0\x9B", kReplaced + kReplaced},
        {"surrogate", "\xED\xA0\x80", kReplaced + kReplaced + kReplaced},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kReplaced + kReplaced + kReplaced + kReplaced},
        {"invalid lead bytes", "\xF8\xFF", kReplaced + kReplaced},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.shown) << c.name;
    }
}

// Records what reaches the front end.
class RecordingSink : public StatusSink {
  public:
    bool IsStatusLive() override { return true; }
    bool IsProgressLive() override { return true; }
    // The step is recorded as its enumerator's number, so the expected "file 1" and "file 5"
    // depend on the order of FileStep and change if a step is inserted before them.
    void ReportFile(const FileReport& report) override {
        events.push_back("file " + std::to_string(static_cast<int>(report.step)) + " " + report.path);
    }
    void ReportTransfer(const TransferReport& report) override {
        // The bool goes through std::to_string as 1 or 0: {true, 3, 10} is recorded as "bytes 1
        // 3/10".
        events.push_back("bytes " + std::to_string(report.opening) + " " + std::to_string(report.received) +
                         "/" + std::to_string(report.expected));
    }
    // Both kinds of report share one list, so their order relative to each other is checked too.
    std::vector<std::string> events;
};

TEST(PrintableStatusSink, PassesEveryReportOnWithItsPathMadePrintable) {
    RecordingSink shown;
    PrintableStatusSink sink(shown);
    sink.ReportFile({FileStep::kDownloading, "a\x1b"});
    sink.ReportTransfer({true, 3, 10});
    sink.ReportFile({FileStep::kFailed, "b\x07"});
    // Comparing the whole list also catches a report that is dropped, repeated or reordered.
    EXPECT_EQ(shown.events, std::vector<std::string>({"file 1 a" + kReplaced, "bytes 1 3/10",
                                                      "file 5 b" + kReplaced}));
}

}  // namespace
