#include "app/console/console_front_end.h"
#include "app/console/progress_line.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/stdio_file.h"

namespace {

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

// Drives a front end through one run with a download and the missing-program message.
void DriveOneRun(ConsoleFrontEnd& frontEnd) {
    frontEnd.SetStatusText("start");
    frontEnd.SetStatusText("更新文件:a.txt ....");
    frontEnd.SetProgressRange(20);
    frontEnd.SetStatusText("更新数据: 0 / 20 字节");
    frontEnd.SetProgressPos(10);
    frontEnd.SetStatusText("更新数据: 10 / 20 字节(50%)");
    frontEnd.SetStatusText("更新数据: 20 / 20 字节(100%)");
    frontEnd.SetStatusText("end");
    frontEnd.RaiseTopmost();
    frontEnd.SetStatusText("更新数据: 1 / 1 字节(100%)");
    frontEnd.ShowMissingProgramMessage("line one \r\nline two");
    frontEnd.RequestClose();
    // Gone: nothing more is shown.
    frontEnd.SetStatusText("after the close");
    frontEnd.ShowMissingProgramMessage("after the close");
}

// Off a terminal every status text is a line of its own; on one the download's progress texts share
// a line with the bar, redrawn in place. Either way the message goes to standard error and the close
// ends everything.
TEST(ConsoleFrontEnd, ShowsOneRunOnAndOffATerminal) {
    const struct {
        const char* name;
        bool onTerminal;
        std::string out;
    } cases[] = {
        {"not on a terminal", false,
         "start\n更新文件:a.txt ....\n更新数据: 0 / 20 字节\n更新数据: 10 / 20 字节(50%)\n"
         "更新数据: 20 / 20 字节(100%)\nend\n更新数据: 1 / 1 字节(100%)\n"},
        {"on a terminal", true,
         "start\n更新文件:a.txt ....\n"
         "\r[--------------------]   0% 更新数据: 0 / 20 字节\x1b[K"
         "\r[##########----------]  50% 更新数据: 10 / 20 字节(50%)\x1b[K"
         "\r[##########----------]  50% 更新数据: 20 / 20 字节(100%)\x1b[K\n"
         "end\n"
         "\r[##########----------]  50% 更新数据: 1 / 1 字节(100%)\x1b[K\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StdioFile out(std::tmpfile());
        StdioFile err(std::tmpfile());
        ConsoleFrontEnd frontEnd(out.get(), err.get(), c.onTerminal);
        EXPECT_TRUE(frontEnd.IsProgressLive());
        DriveOneRun(frontEnd);

        EXPECT_TRUE(frontEnd.IsClosed());
        EXPECT_FALSE(frontEnd.IsStatusLive());
        EXPECT_FALSE(frontEnd.IsProgressLive());
        EXPECT_EQ(Contents(out.get()), c.out);
        EXPECT_EQ(Contents(err.get()), "line one \nline two\n");
    }
}

TEST(ConsoleFrontEnd, FitsTheProgressLineToANarrowTerminal) {
    StdioFile out(std::tmpfile());
    StdioFile err(std::tmpfile());
    ConsoleFrontEnd frontEnd(out.get(), err.get(), true, 40);
    frontEnd.SetProgressRange(400);
    frontEnd.SetProgressPosAndText(400, "更新数据: 400 / 400 字节(100%)");
    frontEnd.SetStatusText("a status line longer than the terminal is wide stays whole");
    // 28 columns of bar and percentage, then 11 of text: the wide characters take two each.
    EXPECT_EQ(Contents(out.get()),
              "\r[####################] 100% 更新数据: 4\x1b[K\n"
              "a status line longer than the terminal is wide stays whole\n");
}

TEST(ProgressLine, CountsColumnsAsATerminalShowsThem) {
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
        {"\xe6\x95", 2, "\xe6\x95"},              // a cut sequence as well
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayColumns(c.text), c.columns) << c.text;
        EXPECT_EQ(FitToColumns(c.text, 7), c.fitted) << c.text;
    }
}

TEST(ProgressLine, TheBarFollowsThePositionWithinItsRange) {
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
    EXPECT_EQ(ProgressLine("text", 1, 2, 12), "[##########");
}

}  // namespace
