// Starting the main program beside the launcher.
#pragma once

#include <cstdint>
#include <string>

// Starts the program at `path` and does not wait for it. `argument` is handed on as the program's
// one argument, exactly as given, or no argument at all when it is empty; no shell is involved, so
// nothing in it is interpreted. The program runs in `workingDirectory`. It is not the launcher's
// child for long: the launcher never waits for it and leaves no zombie behind. `ownerWindow` is the
// native handle of the window that owns whatever the system shows while it starts the program, or 0.
// Returns false when the program could not be set going: not there, not executable, not a program
// the system runs, or refused (the launcher then tells the user).
// POSIX: fork twice (the intermediate child exits at once and is reaped), chdir, execv; no owner. The
// exec's failure comes back through a close-on-exec pipe, so the call returns once the program runs.
// Windows: ShellExecuteExW("open", SEE_MASK_NOASYNC, the owner window) with COM initialised on the
// calling thread. The path, the directory and the argument go to the system as UTF-16; the parameter
// text is `argument` quoted by the command-line rules, so that the program receives it as one argument.
// The system prompts for a program from the internet owned by the window (above a topmost splash,
// not lost beneath it), and the start is complete when the call returns. A path or directory of
// MAX_PATH characters or more is given in its short (8.3) form; where the shell still cannot start it,
// CreateProcessW does, without the shell's prompt.
bool StartProgram(const std::string& path, const std::string& argument, const std::string& workingDirectory,
                  std::uintptr_t ownerWindow = 0);
