// The real `lorvane` executable, copied into a temporary directory beside a stand-in main program and
// run as a user would on a machine without a display. Its compiled-in update host does not resolve;
// http_proxy leads its requests to the loopback server, which answers the absolute-form request.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/console/progress_line.h"
#include "app/console/run_summary.h"
#include "app/run_sequence_settings.h"
#include "lorvane_config.h"
#include "support/headless_environment.h"
#include "support/loopback_server.h"
#include "support/refusing_port.h"
#include "support/temp_dir.h"
#include "update/close_delay.h"
#include "util/md5_digest.h"

namespace fs = std::filesystem;

namespace {

const char kStartText[] = "启动 Tavelin....正在检查文件,请等待....";
const char kEndText[] = "检查结束,启动程序.";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::string Md5Of(const std::string& path) {
    CMd5Digest digest;
    char text[52] = "";
    digest.DigestFile(path.c_str(), text);
    return text;
}

class LorvaneEndToEnd : public TempDirTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "app");
        fs::create_directories(dir.path() / "elsewhere");
        fs::copy_file(LORVANE_EXECUTABLE, dir.path() / "app" / "lorvane");
    }

    void InstallStub() {
        const std::string record = dir.Path("started.txt");
        dir.WriteFile(std::string("app/") + LORVANE_MAIN_PROGRAM,
                      "#!/bin/sh\n"
                      "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" +
                          record + ".part'\nmv '" + record + ".part' '" + record + "'\n");
        chmod(dir.Path(std::string("app/") + LORVANE_MAIN_PROGRAM).c_str(), 0755);
    }

    std::vector<std::string> AwaitRecord() {
        for (int i = 0; i < 1500 && !dir.Exists("started.txt"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Lines(dir.ReadFile("started.txt"));
    }

    // Runs the copied launcher from another directory, without a display, with `proxy` as its
    // http_proxy and `extra` (NAME=value items) added to its environment in place of any variable of
    // the same name, and waits for it to end.
    Outcome Run(const std::vector<std::string>& args, const std::string& proxy,
                const std::vector<std::string>& extra = {}) {
        std::vector<std::string> environment;
        for (const std::string& variable : HeadlessEnvironment(proxy)) {
            const std::string name = variable.substr(0, variable.find('=') + 1);
            bool replaced = false;
            for (const std::string& added : extra) {
                replaced = replaced || added.rfind(name, 0) == 0;
            }
            if (!replaced) {
                environment.push_back(variable);
            }
        }
        environment.insert(environment.end(), extra.begin(), extra.end());

        std::vector<std::string> argvText = {dir.Path("app/lorvane")};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (std::string& arg : argvText) {
            argv.push_back(arg.data());
        }
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const std::string outPath = dir.Path("stdout.txt");
        const std::string errPath = dir.Path("stderr.txt");
        const std::string elsewhere = dir.Path("elsewhere");

        pid_t pid = fork();
        if (pid == 0) {
            int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(elsewhere.c_str()) != 0) {
                _exit(126);
            }
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            outcome.status = WEXITSTATUS(status);
        }
        outcome.out = dir.ReadFile("stdout.txt");
        outcome.err = dir.ReadFile("stderr.txt");
        return outcome;
    }

    // Runs the copied launcher as Run does, with its standard output and error on a pseudo-terminal
    // `columns` wide; `out` is everything the terminal received.
    Outcome RunOnTerminal(const std::string& proxy, unsigned short columns) {
        std::vector<std::string> environment = HeadlessEnvironment(proxy);
        environment.push_back("TERM=xterm");
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::string program = dir.Path("app/lorvane");
        char* argv[] = {program.data(), nullptr};
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        int terminal = -1;
        int side = -1;
        Outcome outcome;
        if (openpty(&terminal, &side, nullptr, nullptr, &size) != 0) {
            return outcome;
        }
        pid_t pid = fork();
        if (pid == 0) {
            if (dup2(side, 1) < 0 || dup2(side, 2) < 0 || chdir(dir.Path("elsewhere").c_str()) != 0) {
                _exit(126);
            }
            close(terminal);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        close(side);
        // Read until every writer is gone: Linux then reports EIO on the terminal's side.
        char buffer[4096];
        for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
            outcome.out.append(buffer, static_cast<size_t>(got));
        }
        close(terminal);
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            outcome.status = WEXITSTATUS(status);
        }
        return outcome;
    }
};

// The pieces a terminal shows one after another: what lies between line starts and line breaks.
std::vector<std::string> TerminalSegments(const std::string& text) {
    std::vector<std::string> segments;
    std::string segment;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!segment.empty()) {
                segments.push_back(segment);
            }
            segment.clear();
        } else {
            segment += c;
        }
    }
    if (!segment.empty()) {
        segments.push_back(segment);
    }
    return segments;
}

TEST_F(LorvaneEndToEnd, UpdatesThenStartsTheMainProgramWithItsArgument) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    InstallStub();
    LoopbackServer server;
    const std::string readme = "read me, version 2\n";
    server.SetRoute("/files/readme", LoopbackServer::Route::Body(readme));
    dir.WriteFile("expected", readme);
    const std::string manifest = "<html>news</html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" +
                                 Md5Of(dir.Path("expected")) + " data\\readme.txt " +
                                 server.Url("/files/readme") + "\r\n[FILE_LIST_END]\r\n";
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(manifest));

    const auto begin = std::chrono::steady_clock::now();
    Outcome outcome = Run({"-x", "/home/user/doc one.txt", "second"}, server.ProxyUrl());
    const auto took = std::chrono::steady_clock::now() - begin;

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // The shipped launcher keeps its window a moment after the launch; only test builds close at once.
    EXPECT_GE(took, LaunchCloseDelay());
    std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_GE(lines.size(), 4u) << outcome.out;
    EXPECT_EQ(lines.front(), kStartText);
    EXPECT_EQ(lines[1], "更新文件:data/readme.txt ....");
    EXPECT_EQ(lines[2], "更新数据: 0 / 19 字节");
    EXPECT_EQ(lines.back(), kEndText);

    EXPECT_EQ(dir.ReadFile("app/data/readme.txt"), readme);
    EXPECT_EQ(dir.ReadFile("app/data/main.htm"), manifest);
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"1", "/home/user/doc one.txt", dir.Path("app")}));

    bool askedForTheManifest = false;
    for (const auto& request : server.Requests()) {
        if (request.target == UpdateRequestUrl()) {
            askedForTheManifest = true;
            EXPECT_EQ(request.method, "GET");
        }
    }
    EXPECT_TRUE(askedForTheManifest);
}

// A display that is named but cannot be opened: the window's module loads, cannot reach the display,
// and the console front end does the whole run instead. The display is a TCP one at a loopback port
// that this test holds bound without listening, so the connection is refused whatever else runs.
TEST_F(LorvaneEndToEnd, ADisplayThatCannotBeOpenedLeavesTheRunToTheConsole) {
#ifndef LORVANE_DESKTOP_MODULE_FILE
    GTEST_SKIP() << "built without the window module";
#else
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    fs::copy_file(LORVANE_DESKTOP_MODULE_FILE,
                  dir.path() / "app" / fs::path(LORVANE_DESKTOP_MODULE_FILE).filename());
    std::unique_ptr<RefusingPort> display;
    for (int number = 100; number < 400 && !display; ++number) {
        auto candidate = std::make_unique<RefusingPort>(6000 + number);
        if (candidate->Port() != 0) {
            display = std::move(candidate);
        }
    }
    ASSERT_TRUE(display) << "no X display port free on the loopback interface";
    InstallStub();
    LoopbackServer server;
    const std::string readme = "read me, version 2\n";
    server.SetRoute("/files/readme", LoopbackServer::Route::Body(readme));
    dir.WriteFile("expected", readme);
    server.SetRoute("/tv/main.asp",
                    LoopbackServer::Route::Body("<html>news</html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" +
                                                Md5Of(dir.Path("expected")) + " data\\readme.txt " +
                                                server.Url("/files/readme") + "\r\n[FILE_LIST_END]\r\n"));

    Outcome outcome = Run({"doc.txt"}, server.ProxyUrl(),
                          {"DISPLAY=127.0.0.1:" + std::to_string(display->Port() - 6000), "GDK_BACKEND=x11"});

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_GE(lines.size(), 3u) << outcome.out << outcome.err;
    EXPECT_EQ(lines.front(), kStartText);
    EXPECT_EQ(lines[1], "更新文件:data/readme.txt ....");
    EXPECT_EQ(lines.back(), kEndText);
    EXPECT_EQ(dir.ReadFile("app/data/readme.txt"), readme);
    EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"1", "doc.txt", dir.Path("app")}));
#endif
}

// The missing program's message and status outweigh the update's: the summary still follows.
TEST_F(LorvaneEndToEnd, WithoutTheMainProgramItSaysSoAndExitsWithItsOwnStatus) {
    LoopbackServer server;  // serves no manifest
    Outcome outcome = Run({}, server.ProxyUrl());

    EXPECT_EQ(outcome.status, kExitProgramNotStarted);
    EXPECT_EQ(Lines(outcome.out), std::vector<std::string>({kStartText, kEndText}));
    EXPECT_EQ(outcome.err, std::string("执行文件未找到,请从官网下载最新版本软件,谢谢 \n官网 ") +
                               LORVANE_MAKER_SITE + "\n更新失败:服务器的回答不是更新列表\n");
    EXPECT_FALSE(dir.Exists("app/data/main.htm"));
}

// A main program published without its execute bit arrives as a plain file: the user is told it
// cannot be started, not left with a run that ends as if all were well.
TEST_F(LorvaneEndToEnd, AMainProgramThatCannotBeStartedIsToldOnTheConsole) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    LoopbackServer server;
    const std::string program = "#!/bin/sh\necho started > '" + dir.Path("started.txt") + "'\n";
    server.SetRoute("/files/program", LoopbackServer::Route::Body(program));
    dir.WriteFile("expected", program);
    const std::string manifest = "<html>news</html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" +
                                 Md5Of(dir.Path("expected")) + " " + LORVANE_MAIN_PROGRAM + " " +
                                 server.Url("/files/program") + "\r\n[FILE_LIST_END]\r\n";
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(manifest));

    Outcome outcome = Run({}, server.ProxyUrl());

    EXPECT_EQ(outcome.status, kExitProgramNotStarted);
    EXPECT_EQ(Lines(outcome.out).back(), kEndText) << outcome.out;
    EXPECT_EQ(outcome.err, std::string("执行文件无法启动,请从官网下载最新版本软件,谢谢 \n官网 ") +
                               LORVANE_MAKER_SITE + "\n");
    EXPECT_EQ(dir.ReadFile(std::string("app/") + LORVANE_MAIN_PROGRAM), program);
    EXPECT_FALSE(dir.Exists("started.txt"));
}

// The launcher built with a maker's branding (tests/app/CMakeLists.txt): its texts on the console and
// its own request path, with everything else as in the plain build.
TEST_F(LorvaneEndToEnd, ABrandedLauncherShowsTheMakersTextsAndAsksForItsOwnPath) {
    fs::copy_file(LORVANE_BRANDED_EXECUTABLE, dir.path() / "app" / "lorvane",
                  fs::copy_options::overwrite_existing);
    LoopbackServer server;
    const std::string manifest = "<p>Quillmate</p>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n[FILE_LIST_END]\r\n";
    server.SetRoute("/quill/stable.txt", LoopbackServer::Route::Body(manifest));

    Outcome outcome = Run({}, server.ProxyUrl());

    EXPECT_EQ(outcome.status, kExitProgramNotStarted);
    EXPECT_EQ(Lines(outcome.out), std::vector<std::string>({"启动 Quillmate....正在检查文件,请等待....",
                                                            "Quillmate is up to date."}));
    EXPECT_EQ(outcome.err, "Quillmate cannot find its program.\nReinstall it from https://quill.example\n");
    EXPECT_EQ(dir.ReadFile("app/data/main.htm"), manifest);
    std::vector<std::string> targets;
    for (const auto& request : server.Requests()) {
        targets.push_back(request.target);
    }
    EXPECT_EQ(targets, std::vector<std::string>({std::string(LORVANE_UPDATE_SCHEME) + "://" +
                                                 LORVANE_UPDATE_HOST + "/quill/stable.txt?channel=stable"}));
}

// The launchers built in English and in the user's language (tests/app/CMakeLists.txt), through a
// whole run: the start, a file's download, the end, the missing-program message and the summary of a
// file not found. The auto build carries a maker's text file (tests/data/texts/maker_texts.txt) and
// falls back to English; its German takes the English summary, which the file leaves out.
TEST_F(LorvaneEndToEnd, LaunchersSpeakTheBuildsOrTheUsersLanguage) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    const std::string site = LORVANE_MAKER_SITE;
    const std::vector<std::string> chinese = {"启动 Tavelin....正在检查文件,请等待....",
                                              "更新文件:a.txt ....", "更新数据: 0 / 5 字节",
                                              "检查结束,启动程序.",
                                              "执行文件未找到,请从官网下载最新版本软件,谢谢 \n官网 " + site +
                                                  "\n更新未完成,1 个文件未能更新:\n  b.txt: 服务器上未找到"};
    const std::string englishMissing =
        "The program file was not found. Please download the latest version from our web site. Thank "
        "you.\n" +
        site + "\nUpdate incomplete, 1 file(s) not updated:\n  b.txt: not found on the server";
    const std::vector<std::string> english = {"Starting Tavelin.... Checking files, please wait....",
                                              "Updating file: a.txt ....", "Downloading: 0 / 5 bytes",
                                              "Check complete, starting the program.", englishMissing};
    std::vector<std::string> makersEnglish = english;
    makersEnglish[3] = "All files checked; starting Tavelin.";
    const std::vector<std::string> german = {"Tavelin startet.... Dateien werden geprüft....",
                                             "Aktualisiere a.txt ....", "Lade: 0 / 5 Bytes",
                                             "Prüfung beendet; Tavelin startet.", englishMissing};
    const struct {
        const char* name;
        const char* executable;
        std::vector<std::string> environment;
        std::vector<std::string> shown;  // start, file, download start, end, message and summary
    } cases[] = {
        {"English build, Chinese user",
         LORVANE_ENGLISH_EXECUTABLE,
         {"LANG=zh_CN.UTF-8", "LC_ALL=", "LC_MESSAGES="},
         english},
        {"auto, English user",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=en_US.UTF-8", "LC_ALL=", "LC_MESSAGES="},
         makersEnglish},
        {"auto, Chinese user",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=zh_CN.UTF-8", "LC_ALL=", "LC_MESSAGES="},
         chinese},
        {"auto, LC_ALL before LANG",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=en_US.UTF-8", "LC_ALL=de_DE.UTF-8", "LC_MESSAGES=zh_CN.UTF-8"},
         german},
        {"auto, LC_MESSAGES before LANG",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=de_DE.UTF-8", "LC_ALL=", "LC_MESSAGES=zh_TW.UTF-8"},
         chinese},
        {"auto, a language the build lacks",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=fr_FR.UTF-8", "LC_ALL=", "LC_MESSAGES="},
         makersEnglish},
        {"auto, no language at all",
         LORVANE_AUTO_LANGUAGE_EXECUTABLE,
         {"LANG=", "LC_ALL=", "LC_MESSAGES="},
         makersEnglish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / "app");
        fs::create_directories(dir.path() / "app");
        fs::copy_file(c.executable, dir.path() / "app" / "lorvane");
        LoopbackServer server;
        server.SetRoute("/files/a", LoopbackServer::Route::Body("fresh"));
        dir.WriteFile("expected", "fresh");
        server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body("x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" +
                                                                    Md5Of(dir.Path("expected")) + " a.txt " +
                                                                    server.Url("/files/a") + "\r\n" +
                                                                    Md5Of(dir.Path("expected")) + " b.txt " +
                                                                    server.Url("/files/missing") + "\r\n"));

        Outcome outcome = Run({}, server.ProxyUrl(), c.environment);

        EXPECT_EQ(outcome.status, kExitProgramNotStarted);
        const std::vector<std::string> lines = Lines(outcome.out);
        ASSERT_GE(lines.size(), 4u) << outcome.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                  std::vector<std::string>(c.shown.begin(), c.shown.begin() + 3));
        EXPECT_EQ(lines.back(), c.shown[3]);
        EXPECT_EQ(outcome.err, c.shown[4] + "\n");
        EXPECT_EQ(dir.ReadFile("app/a.txt"), "fresh");
    }
}

// Whatever the update did, the main program starts; the exit status says how the update ended, and
// when it did not complete, a summary on standard error says why, file by file.
TEST_F(LorvaneEndToEnd, TheExitStatusAndASummarySayWhatTheUpdateDid) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    InstallStub();
    LoopbackServer server;
    const std::string readme = "read me, version 2\n";
    const std::string tool = "tool, version 2\n";
    server.SetRoute("/files/readme", LoopbackServer::Route::Body(readme));
    server.SetRoute("/files/tool", LoopbackServer::Route::Body(tool));
    server.SetRoute("/files/other", LoopbackServer::Route::Body("not the tool\n"));
    dir.WriteFile("readme", readme);
    dir.WriteFile("tool", tool);
    auto manifest = [&](const std::string& toolPath) {
        return "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Of(dir.Path("readme")) + " data\\readme.txt " +
               server.Url("/files/readme") + "\r\n" + Md5Of(dir.Path("tool")) + " bin\\tool.dat " +
               server.Url(toolPath) + "\r\n[FILE_LIST_END]\r\n";
    };
    RefusingPort unserved;  // the proxy's port for "no server at all"
    ASSERT_NE(unserved.Port(), 0);
    const struct {
        const char* name;
        std::string manifest;  // empty: no server at all
        int status;
        std::string err;
    } cases[] = {
        // The manifest went up before the payloads.
        {"a payload not found", manifest("/files/missing"), kExitFailedInPart,
         "更新未完成,1 个文件未能更新:\n  bin/tool.dat: 服务器上未找到\n"},
        {"a payload that is not the published file", manifest("/files/other"), kExitFailedInPart,
         "更新未完成,1 个文件未能更新:\n  bin/tool.dat: 内容与摘要不符\n"},
        {"every file brought up to date", manifest("/files/tool"), kExitCompleted, ""},
        {"every file already current", manifest("/files/missing"), kExitCompleted, ""},
        {"no server", "", kExitNoUpdate, "更新失败:无法连接更新服务器\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path() / "started.txt");
        server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(c.manifest));
        Outcome outcome =
            Run({"doc.txt"}, c.manifest.empty() ? "http://127.0.0.1:" + std::to_string(unserved.Port())
                                                : server.ProxyUrl());

        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(Lines(outcome.out).back(), kEndText) << outcome.out;
        EXPECT_EQ(AwaitRecord(), std::vector<std::string>({"1", "doc.txt", dir.Path("app")}));
    }
    EXPECT_EQ(dir.ReadFile("app/data/readme.txt"), readme);
    EXPECT_EQ(dir.ReadFile("app/bin/tool.dat"), tool);
}

TEST_F(LorvaneEndToEnd, OnATerminalTheDownloadIsABarRedrawnInPlace) {
    if (std::string(LORVANE_UPDATE_SCHEME) != "http") {
        GTEST_SKIP() << "the manifest is fetched over " << LORVANE_UPDATE_SCHEME
                     << ", which the proxy cannot answer";
    }
    InstallStub();
    LoopbackServer server;
    const std::string payload(300000, 'p');
    server.SetRoute("/files/big", LoopbackServer::Route::Body(payload));
    dir.WriteFile("expected", payload);
    const std::string manifest = "x[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n" + Md5Of(dir.Path("expected")) +
                                 " data\\big.dat " + server.Url("/files/big") + "\r\n[FILE_LIST_END]\r\n";
    server.SetRoute("/tv/main.asp", LoopbackServer::Route::Body(manifest));

    Outcome outcome = RunOnTerminal(server.ProxyUrl(), 50);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(dir.ReadFile("app/data/big.dat"), payload);
    const std::string& shown = outcome.out;
    EXPECT_NE(shown.find(std::string(kStartText) + "\r\n"), std::string::npos) << shown;
    // The path as the platform writes it, whatever the manifest's separators.
    EXPECT_NE(shown.find("更新文件:data/big.dat ....\r\n"), std::string::npos) << shown;
    // The download's line starts with a carriage return and clears what a longer one left.
    EXPECT_NE(shown.find("\r[--------------------]   0% 更新数据: 0 / 300000 \x1b[K"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\r[####################] 100% 更新数据: 300000 / 30\x1b[K\r\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string(kEndText) + "\r\n"), std::string::npos) << shown;
    // Nothing wraps: every piece fits the 49 columns left of the terminal's last one.
    for (const std::string& segment : TerminalSegments(shown)) {
        std::string visible = segment.substr(0, segment.find("\x1b[K"));
        EXPECT_LE(DisplayColumns(visible), 49) << visible;
    }
}

}  // namespace
