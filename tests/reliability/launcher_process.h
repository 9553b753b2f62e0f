// A launcher executable (by default the reliability suites' test launcher: the real start-up and run,
// without the wait after the launch) installed in a launcher directory (LauncherDir) beside a
// stand-in main program, and run as a user would on a machine without a display: from another directory,
// with DISPLAY and WAYLAND_DISPLAY unset and http_proxy leading its requests to a loopback server
// (the compiled-in update host does not resolve).
//
// The stand-in main program appends one line to a record outside the launcher's directory each time
// it is started, so that several launchers can be counted.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "launcher_dir.h"

struct LauncherRunOptions {
    std::string proxy;                 // http_proxy; empty: none
    std::vector<std::string> wrapper;  // a program and its arguments run in front (valgrind)
    long fileSizeLimit = -1;           // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
};

struct LauncherOutcome {
    int exitStatus = -1;  // -1 when the process did not exit normally
    int signal = 0;       // the signal that ended it, if one did
    std::string out;
    std::string err;
};

class LauncherProcess {
  public:
    // Copies the executable (by default the test launcher) into `launcher` as "lorvane" and writes the
    // stand-in main program there.
    explicit LauncherProcess(const LauncherDir& launcher);
    LauncherProcess(const LauncherDir& launcher, const std::string& executable);

    // Starts a launcher and returns at once; `tag` names its output files.
    pid_t Start(const LauncherRunOptions& options, const std::string& tag = "run");
    // Waits for a started launcher; its output is read from the files of `tag`.
    LauncherOutcome Wait(pid_t pid, const std::string& tag = "run");
    LauncherOutcome Run(const LauncherRunOptions& options) { return Wait(Start(options)); }

    // The lines the main program recorded, one per start: its argument count and arguments.
    std::vector<std::string> Starts() const;
    // Waits (bounded) until the main program has been started `count` times in all; the program
    // outlives the launcher, so its record may come a moment after the launcher ended.
    bool AwaitStarts(size_t count, std::chrono::seconds bound = std::chrono::seconds(30)) const;

  private:
    const LauncherDir& m_launcher;
    std::string m_records;  // outside the launcher's directory
};
