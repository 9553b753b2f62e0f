#include "app/console/console_front_end.h"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

TEST(ConsoleFrontEnd, WritesEveryStatusTextAsALineWhenNotOnATerminal) {
    File out(std::tmpfile());
    File err(std::tmpfile());
    ConsoleFrontEnd frontEnd(out.get(), err.get(), false);
    EXPECT_TRUE(frontEnd.IsProgressLive());
    DriveOneRun(frontEnd);

    EXPECT_TRUE(frontEnd.IsClosed());
    EXPECT_FALSE(frontEnd.IsStatusLive());
    EXPECT_FALSE(frontEnd.IsProgressLive());
    EXPECT_EQ(Contents(out.get()),
              "start\n更新文件:a.txt ....\n更新数据: 0 / 20 字节\n更新数据: 10 / 20 字节(50%)\n"
              "更新数据: 20 / 20 字节(100%)\nend\n更新数据: 1 / 1 字节(100%)\n");
    EXPECT_EQ(Contents(err.get()), "line one \nline two\n");
}

TEST(ConsoleFrontEnd, RedrawsTheDownloadProgressInPlaceOnATerminal) {
    File out(std::tmpfile());
    File err(std::tmpfile());
    ConsoleFrontEnd frontEnd(out.get(), err.get(), true);
    DriveOneRun(frontEnd);

    EXPECT_EQ(Contents(out.get()),
              "start\n更新文件:a.txt ....\n"
              "\r更新数据: 0 / 20 字节\x1b[K\r更新数据: 10 / 20 字节(50%)\x1b[K\r更新数据: 20 / 20 "
              "字节(100%)\x1b[K\n"
              "end\n"
              "\r更新数据: 1 / 1 字节(100%)\x1b[K\n");
    EXPECT_EQ(Contents(err.get()), "line one \nline two\n");
}

}  // namespace
