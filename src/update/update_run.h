// The update run and the launch against a given launcher directory and manifest request.
// WorkerMain and RunUpdate pass the executable's own directory and the compiled-in request; tests
// pass a temporary directory and a loopback server. Every path is built on `baseDir`, the launcher's
// directory with its trailing separator, so nothing depends on the current directory.
#pragma once

#include <string>

class LauncherWindow;
class StatusSink;

// The compiled-in manifest request: scheme://host/tv/main.asp?flag=u&Ver=201.
std::string UpdateRequestUrl();

// Fetches the manifest, keeps it as data/main.htm and refreshes every listed file.
void RunUpdateIn(const std::string& baseDir, const std::string& manifestUrl, StatusSink& sink);

// Starts the main program found in `baseDir` with the launch argument; see LaunchMainProgram.
int LaunchMainProgramIn(LauncherWindow& window, const std::string& baseDir);

// Start text, update, end text, launch and close; returns 0.
int RunSequenceIn(LauncherWindow& window, const std::string& baseDir, const std::string& manifestUrl);
