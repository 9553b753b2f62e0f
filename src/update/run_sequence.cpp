#include "update/run_sequence.h"

#include <chrono>
#include <thread>

#include "app/branding.h"
#include "app/command_line.h"
#include "lorvane_config.h"
#include "platform/file_operations.h"
#include "platform/program_start.h"
#include "update/launcher_window.h"
#include "update/update_run.h"
#include "util/paths.h"

int LaunchMainProgramIn(LauncherWindow& window, const std::string& baseDir,
                        const UpdateRunSettings& settings) {
    window.RaiseTopmost();
    const std::string program = baseDir + LORVANE_MAIN_PROGRAM;
    // An empty `baseDir` means the launcher could not find its own directory: a program of that name
    // in the current directory is not ours to start.
    if (baseDir.empty() || !FileExists(program)) {
        window.ShowMissingProgramMessage(BuildBranding().missingProgramText);
        window.RequestClose();
        return 1;
    }
    // Whether the program really got going is not known here, and nobody could act on it.
    StartProgram(program, g_strLaunchArg, baseDir, window.OwnerHandle());
    std::this_thread::sleep_for(settings.closeDelay);
    window.RequestClose();
    return 0;
}

int RunSequenceIn(LauncherWindow& window, const std::string& baseDir, const std::string& manifestUrl,
                  const UpdateRunSettings& settings) {
    window.SetStatusText(BuildBranding().startText);
    try {
        RunUpdateIn(baseDir, manifestUrl, window, settings);
    } catch (...) {
        // Whatever stopped the update (memory ran out, say), the main program is still started.
    }
    window.SetStatusText(BuildBranding().endText);
    LaunchMainProgramIn(window, baseDir, settings);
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
