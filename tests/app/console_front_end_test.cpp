/*
 * Feeds a ConsoleFrontEnd with made-up file, transfer and outcome reports and compares what it
 * leaves in two temporary streams, one in the place of standard output and one in that of standard
 * error, with literal text. Status and progress reach the output stream as they are reported,
 * while the summary of the outcome is held back until RequestClose, so the order of calls decides
 * what a test can expect to read. The throttle and the progress line that the front end's output
 * depends on are also tested alone, with hand-made times, percentages and widths.
 */
#include "app/console/console_front_end.h"
#include "app/console/progress_line.h"
#include "app/console/progress_throttle.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/stdio_file.h"
#include "update/manifest/update_entry.h"
#include "update/run_outcome.h"

namespace {

// Reads the stream from its start to its end and leaves the position there, so the front end can
// go on writing behind it and a later call returns the whole text again. C asks for a flush or a
// repositioning between writing and reading one stream, and allows writing after a read that met
// the end.
std::string Contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[256];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    return text;
}

FileReport File(FileStep step, const std::string& path) {
    FileReport report;
    report.step = step;
    report.path = path;
    return report;
}

// `opening` marks the report made before any byte has arrived; the tests pass it with `received`
// at 0.
TransferReport Bytes(int32_t received, int32_t expected, bool opening = false) {
    TransferReport report;
    report.opening = opening;
    report.received = received;
    report.expected = expected;
    return report;
}

// An outcome whose manifest went as far as `manifest`, with `entries` (path, outcome) after it.
RunOutcome OutcomeOf(ManifestOutcome manifest,
                     const std::vector<std::pair<std::string, RefreshOutcome>>& entries = {}) {
    // Left as constructed, an outcome means that the update never started; the cases below use a
    // bare RunOutcome() for that.
    RunOutcome outcome;
    outcome.Manifest(manifest);
    for (const auto& [path, refreshed] : entries) {
        // The path is all that is filled in, being what the summary prints for an entry.
        UpdateEntry entry;
        entry.relativePath = path;
        outcome.Entry(entry, refreshed);
    }
    return outcome;
}

// Drives a front end through one run with two downloads and the missing-program message.
void DriveOneRun(ConsoleFrontEnd& frontEnd) {
    frontEnd.SetStatusText("start");
    // The check adds no line of its own: b.txt below goes straight to downloading and gets the
    // same "更新文件" line.
    frontEnd.ReportFile(File(FileStep::kChecking, "a.txt"));
    frontEnd.ReportFile(File(FileStep::kDownloading, "a.txt"));
    // An opening report is shown without a percentage in its text, unlike the two after it.
    frontEnd.ReportTransfer(Bytes(0, 20, true));
    frontEnd.ReportTransfer(Bytes(10, 20));
    frontEnd.ReportTransfer(Bytes(20, 20));
    // Neither installing nor done prints text. On a terminal the bar's line still has to be ended
    // before b.txt gets its own.
    frontEnd.ReportFile(File(FileStep::kInstalling, "a.txt"));
    frontEnd.ReportFile(File(FileStep::kDone, "a.txt"));
    frontEnd.ReportFile(File(FileStep::kDownloading, "b.txt"));
    frontEnd.ReportTransfer(Bytes(0, 22, true));
    frontEnd.ReportFile(File(FileStep::kFailed, "b.txt"));
    // Handed over before the "end" status, yet nothing of it is printed until RequestClose.
    frontEnd.ShowRunOutcome(OutcomeOf(ManifestOutcome::kAccepted, {{"a.txt", RefreshOutcome::kUpdated},
                                                                   {"b.txt", RefreshOutcome::kNotFound}}));
    frontEnd.SetStatusText("end");
    frontEnd.RaiseTopmost();
    // The carriage return is dropped and a final newline added, while the space before it stays:
    // "line one \nline two\n".
    frontEnd.ShowMissingProgramMessage("line one \r\nline two");
    frontEnd.RequestClose();
    // Gone: nothing more is shown.
    frontEnd.SetStatusText("after the close");
    // Were it still shown, this would be a 100% line at the end of the output.
    frontEnd.ReportTransfer(Bytes(1, 1));
    frontEnd.ShowMissingProgramMessage("after the close");
}

// Off a terminal every status text is a line of its own; on one each download's progress shares one
// line with the bar, redrawn in place, and the next file's line begins with an empty bar. Either way
// the message goes to standard error, the summary of the file not updated after it, and the close
// ends everything.
TEST(ConsoleFrontEnd, ShowsOneRunOnAndOffATerminal) {
    // On a terminal each redraw starts with a carriage return and ends with ESC [K, which clears
    // the rest of the row, so a shorter text leaves no tail of a longer one. The bar has 20 cells:
    // 10 of 20 bytes fill 10 of them.
    const struct {
        const char* name;
        bool onTerminal;
        std::string out;
    } cases[] = {
        {"not on a terminal", false,
         "start\n更新文件:a.txt ....\n更新数据: 0 / 20 字节\n更新数据: 10 / 20 字节(50%)\n"
         "更新数据: 20 / 20 字节(100%)\n更新文件:b.txt ....\n更新数据: 0 / 22 字节\nend\n"},
        {"on a terminal", true,
         "start\n更新文件:a.txt ....\n"
         "\r[--------------------]   0% 更新数据: 0 / 20 字节\x1b[K"
         "\r[##########----------]  50% 更新数据: 10 / 20 字节(50%)\x1b[K"
         "\r[####################] 100% 更新数据: 20 / 20 字节(100%)\x1b[K\n"
         "更新文件:b.txt ....\n"
         "\r[--------------------]   0% 更新数据: 0 / 22 字节\x1b[K\n"
         "end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh streams for each case, declared ahead of the front end so that they outlive the
        // raw pointers it is given.
        StdioFile out(std::tmpfile());
        StdioFile err(std::tmpfile());
        ConsoleFrontEnd frontEnd(out.get(), err.get(), c.onTerminal);
        // Progress counts as live from construction, before any download has been reported.
        EXPECT_TRUE(frontEnd.IsProgressLive());
        DriveOneRun(frontEnd);

        EXPECT_TRUE(frontEnd.IsClosed());
        EXPECT_FALSE(frontEnd.IsStatusLive());
        EXPECT_FALSE(frontEnd.IsProgressLive());
        EXPECT_EQ(Contents(out.get()), c.out);
        EXPECT_EQ(Contents(err.get()),
                  "line one \nline two\n更新未完成,1 个文件未能更新:\n  b.txt: 服务器上未找到\n");
    }
}

// What the update did not do is summed up on standard error at the close, after the missing-program
// message, and the exit status says how the run ended; a completed update adds nothing.
TEST(ConsoleFrontEnd, SumsUpWhatTheUpdateDidNotDoAndSaysItInTheExitStatus) {
    std::vector<std::pair<std::string, RefreshOutcome>> many;
    // f0 to f20 fail and f21 and f22 are current, so 21 files are counted as failed and the other
    // two appear nowhere.
    for (int i = 0; i < 23; ++i) {
        many.emplace_back("f" + std::to_string(i),
                          i < 21 ? RefreshOutcome::kNotFound : RefreshOutcome::kCurrent);
    }
    std::string manyNamed = "更新未完成,21 个文件未能更新:\n";
    // The summary names 20 files at most, here f0 to f19; the one left over, 21 - 20, is counted
    // in the closing line that the case appends.
    for (int i = 0; i < 20; ++i) {
        manyNamed += "  f" + std::to_string(i) + ": 服务器上未找到\n";
    }
    // The status follows a rank: a main program that did not start outweighs everything, even a
    // missing server; then comes a manifest that was not accepted, which means no update; then an
    // accepted one with a failed file or an early stop, which means failed in part. The error text
    // is independent of that rank, so the last case expects both the message and the server's
    // failure.
    const struct {
        const char* name;
        RunOutcome outcome;
        bool stopped;
        bool programStarted;
        std::string err;
        ConsoleExitStatus status;
    } cases[] = {
        {"every file current or updated",
         OutcomeOf(ManifestOutcome::kAccepted,
                   {{"a", RefreshOutcome::kCurrent}, {"b", RefreshOutcome::kUpdated}}),
         false, true, "", kExitCompleted},
        {"no server", OutcomeOf(ManifestOutcome::kNoAnswer), false, true, "更新失败:无法连接更新服务器\n",
         kExitNoUpdate},
        {"an error page", OutcomeOf(ManifestOutcome::kNotAManifest), false, true,
         "更新失败:服务器的回答不是更新列表\n", kExitNoUpdate},
        {"a manifest not signed", OutcomeOf(ManifestOutcome::kNotTrusted), false, true,
         "更新失败:更新列表未经认可(未签名、签名无效、属于其他程序或版本较旧)\n", kExitNoUpdate},
        {"no directory of its own", RunOutcome(), false, true, "更新失败:更新未能开始\n", kExitNoUpdate},
        {"files that failed, each with its reason, in the list's order",
         OutcomeOf(ManifestOutcome::kAccepted, {{"a/b.txt", RefreshOutcome::kNotFound},
                                                {"ok.txt", RefreshOutcome::kUpdated},
                                                {"c.dll", RefreshOutcome::kDigestMismatch},
                                                {"d.txt", RefreshOutcome::kNoAnswer},
                                                {"e.txt", RefreshOutcome::kServerRefused},
                                                {"f.txt", RefreshOutcome::kNotWritten},
                                                {"g.zip", RefreshOutcome::kNotUnpacked},
                                                {"h.txt", RefreshOutcome::kNotVouched},
                                                {"i.txt", RefreshOutcome::kInstallFailed},
                                                {"../j.txt", RefreshOutcome::kPathRefused}}),
         false, true,
         "更新未完成,9 个文件未能更新:\n"
         "  a/b.txt: 服务器上未找到\n"
         "  c.dll: 内容与摘要不符\n"
         "  d.txt: 服务器无应答或连接中断\n"
         "  e.txt: 服务器返回错误\n"
         "  f.txt: 磁盘已满或无法写入\n"
         "  g.zip: 压缩包无法解开\n"
         "  h.txt: 未签名或与签名不符\n"
         "  i.txt: 无法替换(文件正在使用、不可写或磁盘已满)\n"
         "  ../j.txt: 路径不被接受,已跳过\n",
         kExitFailedInPart},
        {"more files than are named", OutcomeOf(ManifestOutcome::kAccepted, many), false, true,
         manyNamed + "  ……另有 1 个文件\n", kExitFailedInPart},
        {"stopped in the middle of the list",
         OutcomeOf(ManifestOutcome::kAccepted, {{"a", RefreshOutcome::kNotFound}}), true, true,
         "更新未完成,1 个文件未能更新:\n  a: 服务器上未找到\n更新意外中断,其余文件未检查\n",
         kExitFailedInPart},
        {"stopped before the list", OutcomeOf(ManifestOutcome::kAccepted), true, true,
         "更新意外中断,其余文件未检查\n", kExitFailedInPart},
        {"stopped before the manifest", RunOutcome(), true, true, "更新失败:更新意外中断\n", kExitNoUpdate},
        {"no main program after a completed update", OutcomeOf(ManifestOutcome::kAccepted), false, false,
         "missing\n", kExitProgramNotStarted},
        {"no main program and no server", OutcomeOf(ManifestOutcome::kNoAnswer), false, false,
         "missing\n更新失败:无法连接更新服务器\n", kExitProgramNotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StdioFile out(std::tmpfile());
        StdioFile err(std::tmpfile());
        ConsoleFrontEnd frontEnd(out.get(), err.get(), false);
        frontEnd.SetStatusText("start");
        // The cases are const and Stopped() changes the outcome, so each run works on a copy.
        RunOutcome outcome = c.outcome;
        if (c.stopped) {
            // Added after the entries, as in a real stop: failures recorded so far are still
            // listed, and the line about the unchecked files follows them.
            outcome.Stopped();
        }
        frontEnd.ShowRunOutcome(outcome);
        frontEnd.SetStatusText("end");
        if (!c.programStarted) {
            frontEnd.ShowMissingProgramMessage("missing");
        }
        EXPECT_EQ(Contents(err.get()), c.programStarted ? "" : "missing\n");  // nothing before the close
        frontEnd.RequestClose();
        // A completed outcome would empty the summary and turn the status into kExitCompleted if
        // it were still taken in; the checks below would show it.
        frontEnd.ShowRunOutcome(OutcomeOf(ManifestOutcome::kAccepted));  // gone: changes nothing

        EXPECT_EQ(Contents(out.get()), "start\nend\n");
        EXPECT_EQ(Contents(err.get()), c.err);
        // Read after the close, and so after the late outcome above.
        EXPECT_EQ(frontEnd.ExitStatus(), c.status);
    }
}

// The summary's paths come from the manifest: a terminal must not meet them as escape sequences.
TEST(ConsoleFrontEnd, ThePathsOfTheSummaryCarryNoControlCharacters) {
    StdioFile out(std::tmpfile());
    StdioFile err(std::tmpfile());
    ConsoleFrontEnd frontEnd(out.get(), err.get(), true);
    // ESC (0x1b) begins a terminal sequence, and the single byte 0x9b means ESC [ to some 8-bit
    // terminals. The second literal is split because a hex escape takes in every hex digit after
    // it, and "d" is one.
    frontEnd.ShowRunOutcome(
        OutcomeOf(ManifestOutcome::kAccepted, {{"a\x1b[2Jb", RefreshOutcome::kPathRefused},
                                               {"c\x9b"
                                                "d",
                                                RefreshOutcome::kNotFound}}));
    frontEnd.RequestClose();
    // Each control byte turns into U+FFFD, the bytes EF BF BD, and what followed it, such as
    // "[2J", remains as ordinary text.
    EXPECT_EQ(Contents(err.get()),
              "更新未完成,2 个文件未能更新:\n"
              "  a\xEF\xBF\xBD[2Jb: 路径不被接受,已跳过\n"
              "  c\xEF\xBF\xBD"
              "d: 服务器上未找到\n");
}

TEST(ConsoleFrontEnd, FitsTheProgressLineToANarrowTerminal) {
    StdioFile out(std::tmpfile());
    StdioFile err(std::tmpfile());
    // At 40 columns the line may take 39: 28 + 11. A line that wrapped could not be redrawn by a
    // carriage return, which goes back only to the start of the current row.
    ConsoleFrontEnd frontEnd(out.get(), err.get(), true, 40);
    frontEnd.ReportTransfer(Bytes(400, 400));
    frontEnd.SetStatusText("a status line longer than the terminal is wide stays whole");
    // 28 columns of bar and percentage, then 11 of text: the wide characters take two each.
    EXPECT_EQ(Contents(out.get()),
              "\r[####################] 100% 更新数据: 4\x1b[K\n"
              "a status line longer than the terminal is wide stays whole\n");
}

// Without a terminal a long download leaves a line per 10 % or per second at most, never one per
// chunk; its last line is always there, whether the download ends complete or not.
TEST(ConsoleFrontEnd, OffATerminalALongDownloadLeavesFewLinesAndItsLast) {
    // `mostLines` leaves out the file's line and the opening one. It adds up the ten-point steps,
    // the seconds and, where needed, the final line: the cut download passes 10, 20, 30 and 40 %
    // (4), lasts 1100 * 36 ms = 39.6 s (41 at most) and ends between two steps (1).
    const struct {
        const char* name;
        int chunks;
        int32_t expected;  // 0: the whole of all chunks
        int millisecondsPerChunk;
        FileStep end;
        size_t mostLines;
    } cases[] = {
        {"16 MB in 1,100 chunks within a second", 1100, 0, 0, FileStep::kDone, 11},
        {"the same over 55 seconds", 1100, 0, 50, FileStep::kDone, 11 + 56},
        {"cut at 45 % after 40 seconds", 1100, 37000000, 36, FileStep::kFailed, 4 + 41 + 1},
        {"no length given", 300, 1, 0, FileStep::kDone, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StdioFile out(std::tmpfile());
        StdioFile err(std::tmpfile());
        // The front end's clock reads this variable by reference, so the loop moves time on
        // without waiting.
        ConsoleFrontEnd::Clock::time_point now{};
        ConsoleFrontEnd frontEnd(out.get(), err.get(), false, ConsoleFrontEnd::kUsualColumns,
                                 [&] { return now; });
        const int32_t chunk = 15360;
        // With `expected` at 1 the percentage is far beyond 100 from the first chunk on, as when a
        // server gives no length.
        const int32_t expected = c.expected != 0 ? c.expected : chunk * c.chunks;
        frontEnd.ReportFile(File(FileStep::kDownloading, "big.dat"));
        frontEnd.ReportTransfer(Bytes(0, expected, true));
        for (int i = 1; i <= c.chunks; ++i) {
            // At 0 ms a chunk the clock stands still, which leaves the ten-point rule as the only
            // one that can let a line through.
            now += std::chrono::milliseconds(c.millisecondsPerChunk);
            frontEnd.ReportTransfer(Bytes(chunk * i, expected));
        }
        // The end of the file brings out the last progress line if the throttle had held it back,
        // as it does with no length given: one line for the first chunk, one here.
        frontEnd.ReportFile(File(c.end, "big.dat"));

        std::vector<std::string> lines;
        std::istringstream text(Contents(out.get()));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        // An assertion that ends the test, because the fixed indexes below need these lines: the
        // file's, the opening one and at least one of progress.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], "更新文件:big.dat ....");
        EXPECT_EQ(lines[1], "更新数据: 0 / " + std::to_string(expected) + " 字节");
        EXPECT_LE(lines.size() - 2, c.mostLines);
        // Percentages round down: 1100 * 15360 = 16,896,000 of 37,000,000 bytes is 45.66 %, shown
        // as 45%.
        const int64_t last = static_cast<int64_t>(chunk) * c.chunks;
        EXPECT_EQ(lines.back(), "更新数据: " + std::to_string(last) + " / " + std::to_string(expected) +
                                    " 字节(" + std::to_string(last * 100 / expected) + "%)");
    }
}

TEST(ProgressThrottle, PrintsTheFirstLineThenOnePerTenPointsOrPerSecond) {
    using std::chrono::milliseconds;
    const ProgressThrottle::Clock::time_point t0{};
    const struct {
        int64_t percent;
        int atMilliseconds;
        bool printed;
    } steps[] = {
        {0, 0, true},                            // the first of the file
        {5, 100, false},                         // neither 10 points nor a second
        {9, 999, false},    {10, 999, true},     // 10 points
        {12, 1500, false},  {13, 1999, true},    // a second since the last printed one
        {100, 2000, true},  {900, 2100, false},  // past 100 % only the time counts
        {5000, 3000, true},
    };
    // One throttle takes all steps in order, and each is measured from the last line printed, not
    // the last one offered: 13 % at 1999 ms passes because 10 % was printed at 999 ms, although 12
    // % was turned down in between.
    ProgressThrottle throttle;
    for (const auto& step : steps) {
        EXPECT_EQ(throttle.Take(step.percent, t0 + milliseconds(step.atMilliseconds)), step.printed)
            << step.percent << "% at " << step.atMilliseconds << " ms";
    }
    // The next call comes 1 ms after a printed line and gains no points, so without the reset it
    // would be held back.
    throttle.Reset();
    EXPECT_TRUE(throttle.Take(0, t0 + milliseconds(3001)));  // a new file's first line
}

TEST(ProgressLine, CountsColumnsAsATerminalShowsThem) {
    // Fitting counts columns, not bytes. Three wide characters take 6 of the 7 columns and a
    // fourth would need 8, so one column stays unused; with an "a" in front the same three fill
    // all 7.
    const struct {
        std::string text;
        int columns;
        std::string fitted;  // to 7 columns
    } cases[] = {
        {"", 0, ""},
        {"abcdefghij", 10, "abcdefg"},
        {"更新数据", 8, "更新数"},  // a wide character is not cut in half
        {"a更新数据", 9, "a更新数"},
        {"\xef\xbc\xa1\xef\xbc\xa2", 4, "\xef\xbc\xa1\xef\xbc\xa2"},  // full-width letters
        {"caf\xc3\xa9 ok!", 8, "caf\xc3\xa9 ok"},                     // a narrow accented letter
        {"\xff\xfe bytes", 8, "\xff\xfe byte"},  // bytes that are not UTF-8 are one column each
        {"\xe6\x95", 2, "\xe6\x95"},             // a cut sequence as well
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
        EXPECT_EQ(FitToColumns(c.text, 7), c.fitted) << c.text;
    }
}

TEST(ProgressLine, TheBarFollowsThePositionWithinItsRange) {
    // Both the bar and the percentage round down: 1 of 3 gives 20 / 3 = 6 cells and 33 %. A range
    // of 0 must not be divided by, and the largest position times 100 does not fit in 32 bits.
    const struct {
        int32_t position;
        int32_t range;
        std::string line;
    } cases[] = {
        {0, 0, "[--------------------]   0% x"},  // the size is not known yet
        {5, 0, "[--------------------]   0% x"},
        {1, 3, "[######--------------]  33% x"},
        {3, 3, "[####################] 100% x"},
        {9, 3, "[####################] 100% x"},  // beyond the range: full, not overdrawn
        {-1, 3, "[--------------------]   0% x"},
        {2147483647, 2147483647, "[####################] 100% x"},  // no overflow at the top
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressLine("x", c.position, c.range, 80), c.line) << c.position << "/" << c.range;
    }
    // The bar itself is cut when the width is too small: one column stays free, so 12 leave 11,
    // the bracket and the 10 cells that 1 of 2 fills.
    EXPECT_EQ(ProgressLine("text", 1, 2, 12), "[##########");
}

}  // namespace
