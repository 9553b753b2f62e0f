// The worker's sequence: start text, update, end text, launch of the main program, close.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/run_outcome.h"
#include "update/run_sequence.h"

namespace {

// What a front end hands the sequence, the test's own: the run shows and starts nothing else.
const char kStartText[] = "启动 Quillmate: checking files";
const char kEndText[] = "检查结束: starting Quillmate";
const char kMissingProgramText[] = "Quillmate is missing \r\nreinstall it";
const char kUnstartableProgramText[] = "Quillmate cannot be started \r\nreinstall it";
const char kMainProgram[] = "quillmate.bin";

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
    RunSequenceTest() {
        settings.startText = kStartText;
        settings.endText = kEndText;
        settings.missingProgramText = kMissingProgramText;
        settings.unstartableProgramText = kUnstartableProgramText;
        settings.mainProgram = kMainProgram;
        settings.closeDelay = std::chrono::milliseconds(0);
        settings.update = QuickRunSettings();
    }

    // The settings with the manifest request to `url`.
    const RunSequenceSettings& Requesting(const std::string& url) {
        settings.manifestUrl = url;
        return settings;
    }

    std::string Record() const { return launcher.root().Path("started.txt"); }

    void InstallStub(const std::string& version) {
        launcher.Write(kMainProgram, StubProgram(version, Record()));
        chmod(launcher.Path(kMainProgram).c_str(), 0755);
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

    // Version 1 of the stub installed, and a release on `server` whose manifest lists version 2.
    void PublishNewMainProgram(LoopbackServer& server) {
        InstallStub("v1");
        const std::string newVersion = StubProgram("v2", Record());
        server.SetRoute("/kw", LoopbackServer::Route::Body(newVersion));
        server.SetRoute("/tv/main.asp",
                        LoopbackServer::Route::Body("x[HTML_END]\n[FILE_LIST_BEGIN]\n" + Md5Text(newVersion) +
                                                    " " + kMainProgram + " " + server.Url("/kw") + "\n"));
    }

    // The launcher's directory as the started program's pwd prints it.
    std::string BaseWithoutSeparator() const { return launcher.base().substr(0, launcher.base().size() - 1); }

    LauncherDir launcher;
    RecordingWindow window;
    RunSequenceSettings settings;
};

TEST_F(RunSequenceTest, WithoutNetworkTheProgramIsStillStartedWithTheArgument) {
    InstallStub("v1");
    settings.launchArgument = "/home/user/my doc.txt";
    UnservedSite unserved;
    EXPECT_EQ(RunSequenceIn(window, launcher.base(), Requesting(unserved.Url("/tv/main.asp?flag=u&Ver=201"))),
              0);

    EXPECT_EQ(window.events, std::vector<std::string>({std::string("status ") + kStartText,
                                                       std::string("status ") + kEndText, "raise", "close"}));
    EXPECT_EQ(window.outcomes, 1);
    EXPECT_EQ(window.outcome.manifest(), ManifestOutcome::kNoAnswer);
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
        settings.launchArgument = c.argument;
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
              std::vector<std::string>({"raise", std::string("message ") + kMissingProgramText, "close"}));
}

// A program that is there but does not start gets its own message, not the missing one's and not
// silence.
TEST_F(RunSequenceTest, AProgramThatCannotBeStartedIsReportedAndTheWindowStillCloses) {
    const struct {
        const char* what;
        std::string content;
        mode_t mode;
    } cases[] = {
        {"without its execute bit", StubProgram("v1", Record()), 0644},
        {"not a program", std::string("\x01\x02 not a program\n"), 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window.events.clear();
        launcher.Write(kMainProgram, c.content);
        chmod(launcher.Path(kMainProgram).c_str(), c.mode);
        EXPECT_EQ(LaunchMainProgramIn(window, launcher.base(), settings), 1);
        EXPECT_EQ(window.events, std::vector<std::string>(
                                     {"raise", std::string("message ") + kUnstartableProgramText, "close"}));
    }
    EXPECT_FALSE(launcher.root().Exists("started.txt"));
}

TEST_F(RunSequenceTest, TheMainProgramIsUpdatedBeforeItIsStartedAndStaysExecutable) {
    LoopbackServer server;
    PublishNewMainProgram(server);
    RunSequenceIn(window, launcher.base(), Requesting(server.Url("/tv/main.asp?flag=u&Ver=201")));

    EXPECT_EQ(window.StatusTexts().front(), kStartText);
    EXPECT_EQ(window.StatusTexts().back(), kEndText);
    EXPECT_EQ(window.events.back(), "close");
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v2", "0", BaseWithoutSeparator()}));
}

// A second start while the main program runs: nothing is asked for and nothing replaced, so the
// running copy never loads files of two releases; it is started as always.
TEST_F(RunSequenceTest, WhileTheMainProgramRunsEveryFileIsLeftForTheNextStart) {
    LoopbackServer server;
    PublishNewMainProgram(server);
    std::vector<std::string> asked;
    settings.programInUse = [&asked](const std::string& path) {
        asked.push_back(path);
        return true;
    };
    RunSequenceIn(window, launcher.base(), Requesting(server.Url("/tv/main.asp?flag=u&Ver=201")));

    EXPECT_EQ(asked, std::vector<std::string>({launcher.Path(kMainProgram)}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(window.StatusTexts(), std::vector<std::string>({kStartText, kEndText}));
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v1", "0", BaseWithoutSeparator()}));
}

// Whatever stops the update (memory that runs out, say), the end text still shows, the main
// program still starts and the window still closes.
TEST_F(RunSequenceTest, AnExceptionDuringTheUpdateStillLeadsToTheLaunch) {
    LoopbackServer server;
    InstallStub("v1");
    settings.launchArgument = "doc.txt";
    server.SetRoute("/kw", LoopbackServer::Route::Body("never installed"));
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("x[HTML_END]\n[FILE_LIST_BEGIN]\n" +
                                                                Md5Text("never installed") + " a.txt " +
                                                                server.Url("/kw") + "\n"));
    window.throwAt = "file downloading";  // the file's download is about to begin
    EXPECT_EQ(RunSequenceIn(window, launcher.base(), Requesting(server.Url("/tv/main.asp?flag=u&Ver=201"))),
              0);

    ASSERT_GE(window.events.size(), 5u);
    EXPECT_EQ(window.events[0], std::string("status ") + kStartText);
    EXPECT_EQ(window.events[1], "file checking a.txt");
    EXPECT_EQ(window.events[2], "file downloading a.txt");
    EXPECT_EQ(std::vector<std::string>(window.events.begin() + 3, window.events.end()),
              std::vector<std::string>({std::string("status ") + kEndText, "raise", "close"}));
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"v1", "1", "doc.txt", BaseWithoutSeparator()}));
    EXPECT_FALSE(launcher.Exists("a.txt"));
    // The window learns that the update stopped with the list taken: it did not complete.
    EXPECT_EQ(window.outcomes, 1);
    EXPECT_TRUE(window.outcome.stopped());
    EXPECT_EQ(window.outcome.Result(), RunResult::kFailedInPart);
}

// An exception that escapes the whole sequence still ends the window: the launcher must not stay
// open. The worker enters its executable's directory, as the launcher does; the test's own current
// directory is given back afterwards.
TEST_F(RunSequenceTest, AnExceptionOutsideTheUpdateStillClosesTheWindow) {
    const std::filesystem::path previous = std::filesystem::current_path();
    window.throwAt = "status";  // the start text
    const int result = WorkerMain(window, settings);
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
    RunSequenceIn(window, "", Requesting(server.Url("/tv/main.asp?flag=u&Ver=201")));
    std::filesystem::current_path(previous);

    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(launcher.Exists("data"));
    EXPECT_EQ(window.events, std::vector<std::string>(
                                 {std::string("status ") + kStartText, std::string("status ") + kEndText,
                                  "raise", std::string("message ") + kMissingProgramText, "close"}));
}

}  // namespace
