#include "update/run_sequence.h"

#include <chrono>
#include <thread>

#include "platform/file_operations.h"
#include "platform/program_start.h"
#include "update/launcher_window.h"
#include "update/run_outcome.h"
#include "update/update_run.h"
#include "util/paths.h"

int LaunchMainProgramIn(LauncherWindow& window, const std::string& baseDir,
                        const RunSequenceSettings& settings) {
    window.RaiseTopmost();
    const std::string program = baseDir + settings.mainProgram;
    // An empty `baseDir` means the launcher could not find its own directory: a program of that name
    // in the current directory is not ours to start.
    if (baseDir.empty() || !FileExists(program)) {
        window.ShowMissingProgramMessage(settings.missingProgramText);
        window.RequestClose();
        return 1;
    }
    // A program that is there but does not start (published without its execute bit, say) would
    // otherwise end the run as if all were well, with nothing started.
    if (!StartProgram(program, settings.launchArgument, baseDir, window.OwnerHandle())) {
        window.ShowMissingProgramMessage(settings.unstartableProgramText);
        window.RequestClose();
        return 1;
    }
    std::this_thread::sleep_for(settings.closeDelay);
    window.RequestClose();
    return 0;
}

int RunSequenceIn(LauncherWindow& window, const std::string& baseDir, const RunSequenceSettings& settings) {
    window.SetStatusText(settings.startText);
    RunOutcome outcome;
    try {
        // Files replaced under a running program would be loaded by it next to the old ones. The
        // outcome then stays "not started": only Windows tells a running program, and its window
        // shows no summary.
        if (baseDir.empty() || !settings.programInUse(baseDir + settings.mainProgram)) {
            RunUpdateIn(baseDir, settings.manifestUrl, window, outcome, settings.update);
        }
    } catch (...) {
        // Whatever stopped the update (memory ran out, say), the main program is still started.
        outcome.Stopped();
    }
    window.ShowRunOutcome(outcome);
    window.SetStatusText(settings.endText);
    LaunchMainProgramIn(window, baseDir, settings);
    return 0;
}

int LaunchMainProgram(LauncherWindow& window, const RunSequenceSettings& settings) {
    return LaunchMainProgramIn(window, GetModuleDir(), settings);
}

int WorkerMain(LauncherWindow& window, const RunSequenceSettings& settings) {
    // The launcher may have been started from anywhere; its files and the main program's working
    // directory are its own directory.
    try {
        const std::string baseDir = EnterModuleDir();
        return RunSequenceIn(window, baseDir, settings);
    } catch (...) {
        // Nothing escapes the thread; the window must still close, or the launcher would stay open.
        window.RequestClose();
        return 0;
    }
}
