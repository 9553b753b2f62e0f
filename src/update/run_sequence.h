// The worker thread's whole life: enter the launcher's directory, update, launch, close the window.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/program_in_use.h"
#include "update/close_delay.h"
#include "update/update_run.h"

class LauncherWindow;

// What a front end hands the sequence: the texts it shows, the program it starts and the request it
// makes. The launcher builds them from its branding and its command line (app/run_sequence_settings.h);
// tests give their own.
struct RunSequenceSettings {
    std::string startText;               // the status line as the run starts
    std::string endText;                 // the status line before the main program starts
    std::string missingProgramText;      // the message when the main program is not there
    std::string unstartableProgramText;  // the message when it is there but cannot be started
    std::string mainProgram;             // the main program's file name, beside the launcher
    std::string launchArgument;          // g_strLaunchArg, handed on to the main program as it is
    std::string manifestUrl;             // the manifest request
    std::chrono::milliseconds closeDelay = LaunchCloseDelay();  // from the launch to the close request
    UpdateRunSettings update;  // the update's own: the launcher runs with the defaults
    // Whether the main program runs from its file: then nothing is updated (tests give a stand-in).
    std::function<bool(const std::string& path)> programInUse = ProgramFileInUse;
};

// The thread body; always returns 0.
int WorkerMain(LauncherWindow& window, const RunSequenceSettings& settings);
// 0 when the main program was started; 1 when it was not found or could not be started (not
// executable, not a program, refused by the system), after the message that says which was shown.
int LaunchMainProgram(LauncherWindow& window, const RunSequenceSettings& settings);

// The same against a given launcher directory, with its trailing separator, which is also the main
// program's working directory: WorkerMain passes the executable's own, tests a temporary one. An empty
// `baseDir` (the launcher could not find its directory) updates nothing and finds no program: the
// missing-program message is shown.
//
// Starts the main program found in `baseDir` with the launch argument; see LaunchMainProgram.
int LaunchMainProgramIn(LauncherWindow& window, const std::string& baseDir,
                        const RunSequenceSettings& settings);
// Start text, update, its outcome to the window, end text, launch and close; returns 0. While the
// main program runs (a second start while the first copy runs) the update is left out, manifest
// request included: every file stays as it is for the next start, and the main program is started as
// always (a program that allows one copy at a time then brings its running copy forward).
int RunSequenceIn(LauncherWindow& window, const std::string& baseDir, const RunSequenceSettings& settings);
