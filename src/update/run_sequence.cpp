#include "update/run_sequence.h"

#include <chrono>
#include <thread>

#include "app/command_line.h"
#include "lorvane_config.h"
#include "platform/file_operations.h"
#include "platform/program_start.h"
#include "update/launcher_window.h"
#include "update/update_manifest.h"
#include "update/update_run.h"
#include "util/paths.h"

namespace {

// Keeps the topmost window above the starting main program for a moment before it goes.
constexpr std::chrono::milliseconds kCloseDelay(1666);

const char kStartText[] = "启动 Tavelin....正在检查文件,请等待....";
const char kEndText[] = "检查结束,启动程序.";
const char kMissingProgramText[] =
    "执行文件未找到,请从官网下载最新版本软件,谢谢 \r\n官网 " LORVANE_MAKER_SITE;

}  // namespace

int LaunchMainProgramIn(LauncherWindow& window, const std::string& baseDir) {
    window.RaiseTopmost();
    const std::string program = baseDir + LORVANE_MAIN_PROGRAM;
    // Without its own directory the launcher cannot know where its program is; a program of that name
    // in the current directory (wherever the launcher was started from) is not it.
    if (baseDir.empty() || !FileExists(program)) {
        window.ShowMissingProgramMessage(kMissingProgramText);
        window.RequestClose();
        return 1;
    }
    // Whether the program really got going is not known here, and nobody could act on it.
    StartProgram(program, g_strLaunchArg, baseDir, window.OwnerHandle());
    std::this_thread::sleep_for(kCloseDelay);
    window.RequestClose();
    return 0;
}

int RunSequenceIn(LauncherWindow& window, const std::string& baseDir, const std::string& manifestUrl) {
    window.SetStatusText(kStartText);
    try {
        RunUpdateIn(baseDir, manifestUrl, window);
    } catch (...) {
        // Whatever stopped the update (memory ran out, say), the main program is still started.
    }
    window.SetStatusText(kEndText);
    LaunchMainProgramIn(window, baseDir);
    return 0;
}

int LaunchMainProgram(LauncherWindow& window) {
    return LaunchMainProgramIn(window, GetModuleDir());
}

int WorkerMain(LauncherWindow& window) {
    // The launcher may have been started from anywhere; its files and the main program's working
    // directory are its own directory.
    try {
        const std::string baseDir = EnterModuleDir();
        return RunSequenceIn(window, baseDir, UpdateRequestUrl());
    } catch (...) {
        // Nothing escapes the thread; the window must still close, or the launcher would stay open.
        window.RequestClose();
        return 0;
    }
}
