// Starting the main program beside the launcher.
#pragma once

#include <string>

// Starts the program at `path` and does not wait for it. `argument` is handed on as the program's
// one argument, exactly as given, or no argument at all when it is empty; no shell is involved, so
// nothing in it is interpreted. The program runs in `workingDirectory`. It is not the launcher's
// child for long: the launcher never waits for it and leaves no zombie behind.
// Returns false when the program could not be set going (the launcher does not act on that).
// POSIX: fork twice (the intermediate child exits at once and is reaped), chdir, execv.
// Windows: ShellExecuteA(window or NULL, "open", path, parameters, workingDirectory, SW_SHOWNORMAL),
// where the parameter text is `argument` quoted by the command-line rules so that the program
// receives it as one argument.
bool StartProgram(const std::string& path, const std::string& argument, const std::string& workingDirectory);
