// The worker's sequence: start text, update, end text, launch of the main program, close.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "launcher_dir.h"
#include "lorvane_config.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/run_sequence.h"
#include "update/update_run.h"

namespace {

const char kStartText[] = "启动 Tavelin....正在检查文件,请等待....";
const char kEndText[] = "检查结束,启动程序.";

// A stand-in for the main program: records its version, its arguments and its working directory.
std::string StubProgram(const std::string& version, const std::string& record) {
    return "#!/bin/sh\n"
           "{ echo '" +
           version + "'; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" + record +
           ".part'\n"
           "mv '" +
           record + ".part' '" + record + "'\n";
}

class RunSequenceTest : public ::testing::Test {
  protected:
    void TearDown() override { g_strLaunchArg.clear(); }

    std::string Record() const { return launcher.root().Path("started.txt"); }

    void InstallStub(const std::string& version) {
        launcher.Write(LORVANE_MAIN_PROGRAM, StubProgram(version, Record()));
        chmod(launcher.Path(LORVANE_MAIN_PROGRAM).c_str(), 0755);
    }

    // The stub's record, once it has written it (it runs on its own, detached from the test).
    std::vector<std::string> AwaitRecord() const {
        for (int i = 0; i < 1500 && !launcher.root().Exists("started.txt"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> lines;
        std::string text = launcher.root().ReadFile("started.txt");
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    // The launcher's directory as the started program's pwd prints it.
    std::string BaseWithoutSeparator() const { return launcher.base().substr(0, launcher.base().size() - 1); }

    LauncherDir launcher;
    RecordingWindow window;
    UpdateRunSettings settings = QuickRunSettings();
};

TEST_F(RunSequenceTest, WithoutNetworkTheProgramIsStillStartedWithTheArgument) {
    InstallStub("v1");
    g_strLaunchArg = "/home/user/my doc.txt";
    UnservedSite unserved;
    EXPECT_EQ(RunSequenceIn(window, launcher.base(), unserved.Url("/tv/main.asp?flag=u&Ver=201"), settings),
              0);

    EXPECT_EQ(window.events, std::vector<std::string>({std::string("status ") + kStartText,
                                                       std::string("status ") + kEndText, "raise", "close"}));
    EXPECT_EQ(AwaitRecord(),
              std::vector<std::string>({"v1", "1", "/home/user/my doc.txt", BaseWithoutSeparator()}));
    // The run still made its data directory.
    EXPECT_TRUE(launcher.Exists("data"));
}

TEST_F(RunSequenceTest, TheArgumentIsHandedOnAsOneUninterpretedArgumentOrNotAtAll) {
    struct Case {
        std::string argument;
        std::vector<std::string> received;  // after the version line
    };
    const Case cases[] = {
        {"", {"0"}},
        {"a b  'c' \"d\" $HOME;exit 3|&`x`", {"1", "a b  'c' \"d\" $HOME;exit 3|&`x`"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        InstallStub("v1");
        std::remove(Record().c_str());
        g_strLaunchArg = c.argument;
        EXPECT_EQ(LaunchMainProgramIn(window, launcher.base(), settings), 0);

        std::vector<std::string> expected = {"v1"};
        expected.insert(expected.end(), c.received.begin(), c.received.end());
        expected.push_back(BaseWithoutSeparator());
        EXPECT_EQ(AwaitRecord(), expected);
    }
}

TEST_F(RunSequenceTest, TheWindowStaysForTheCloseDelayAfterTheLaunch) {
    InstallStub("v1");
    settings.closeDelay = std::chrono::milliseconds(300);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(LaunchMainProgramIn(window, launcher.base(), settings), 0);

    EXPECT_GE(std::chrono::steady_clock::now() - begin, settings.closeDelay);
    EXPECT_EQ(window.events, std::vector<std::string>({"raise", "close"}));
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v1", "0", BaseWithoutSeparator()}));
}

TEST_F(RunSequenceTest, AMissingProgramIsReportedAndTheWindowStillCloses) {
    EXPECT_EQ(LaunchMainProgramIn(window, launcher.base(), settings), 1);
    EXPECT_EQ(window.events,
              std::vector<std::string>(
                  {"raise",
                   std::string("message 执行文件未找到,请从官网下载最新版本软件,谢谢 \r\n官网 ") +
                       LORVANE_MAKER_SITE,
                   "close"}));
}

TEST_F(RunSequenceTest, TheMainProgramIsUpdatedBeforeItIsStartedAndStaysExecutable) {
    LoopbackServer server;
    InstallStub("v1");
    const std::string newVersion = StubProgram("v2", Record());
    server.SetRoute("/kw", LoopbackServer::Route::Body(newVersion));
    server.SetRoute("/tv/main.asp",
                    LoopbackServer::Route::Body("x[HTML_END]\n[FILE_LIST_BEGIN]\n" + Md5Text(newVersion) +
                                                " " + LORVANE_MAIN_PROGRAM + " " + server.Url("/kw") + "\n"));
    RunSequenceIn(window, launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), settings);

    EXPECT_EQ(window.StatusTexts().front(), kStartText);
    EXPECT_EQ(window.StatusTexts().back(), kEndText);
    EXPECT_EQ(window.events.back(), "close");
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v2", "0", BaseWithoutSeparator()}));
}

// Whatever stops the update (memory that runs out, say), the end text still shows, the main
// program still starts and the window still closes.
TEST_F(RunSequenceTest, AnExceptionDuringTheUpdateStillLeadsToTheLaunch) {
    LoopbackServer server;
    InstallStub("v1");
    g_strLaunchArg = "doc.txt";
    server.SetRoute("/kw", LoopbackServer::Route::Body("never installed"));
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("x[HTML_END]\n[FILE_LIST_BEGIN]\n" +
                                                                Md5Text("never installed") + " a.txt " +
                                                                server.Url("/kw") + "\n"));
    window.throwAt = "status 更新文件";  // the first report of the file's refresh
    EXPECT_EQ(RunSequenceIn(window, launcher.base(), server.Url("/tv/main.asp?flag=u&Ver=201"), settings), 0);

    ASSERT_GE(window.events.size(), 4u);
    EXPECT_EQ(window.events[0], std::string("status ") + kStartText);
    EXPECT_EQ(window.events[1].rfind("status 更新文件", 0), 0u) << window.events[1];
    EXPECT_EQ(std::vector<std::string>(window.events.begin() + 2, window.events.end()),
              std::vector<std::string>({std::string("status ") + kEndText, "raise", "close"}));
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v1", "1", "doc.txt", BaseWithoutSeparator()}));
    EXPECT_FALSE(launcher.Exists("a.txt"));
}

// An exception that escapes the whole sequence still ends the window: the launcher must not stay
// open. The worker enters its executable's directory, as the launcher does; the test's own current
// directory is given back afterwards.
TEST_F(RunSequenceTest, AnExceptionOutsideTheUpdateStillClosesTheWindow) {
    const std::filesystem::path previous = std::filesystem::current_path();
    window.throwAt = "status";  // the start text
    const int result = WorkerMain(window);
    std::filesystem::current_path(previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(window.events, std::vector<std::string>({std::string("status ") + kStartText, "close"}));
}

TEST_F(RunSequenceTest, WithoutItsOwnDirectoryTheLauncherNeitherUpdatesNorStartsFromTheCurrentOne) {
    // The current directory holds a main program and would take a data directory.
    InstallStub("from the current directory");
    LoopbackServer server;
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("x[HTML_END]\n[FILE_LIST_BEGIN]\n"));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(launcher.base());
    RunSequenceIn(window, "", server.Url("/tv/main.asp?flag=u&Ver=201"), settings);
    std::filesystem::current_path(previous);

    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(launcher.Exists("data"));
    EXPECT_EQ(window.events,
              std::vector<std::string>(
                  {std::string("status ") + kStartText, std::string("status ") + kEndText, "raise",
                   std::string("message 执行文件未找到,请从官网下载最新版本软件,谢谢 \r\n官网 ") +
                       LORVANE_MAKER_SITE,
                   "close"}));
}

TEST(UpdateRequestUrl, AsksTheConfiguredServerForTheManifestOfVersion201) {
    EXPECT_EQ(UpdateRequestUrl(), std::string(LORVANE_UPDATE_SCHEME) + "://" + LORVANE_UPDATE_HOST +
                                      "/tv/main.asp?flag=u&Ver=201");
}

}  // namespace
