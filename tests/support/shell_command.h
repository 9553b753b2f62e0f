// Commands run through the shell, for the tests that drive the real executables as a user or a maker
// would (lorvane-publish building a site, the launcher started with a proxy). POSIX only: the Windows
// tests start their programs through Wine.
#pragma once

#include <string>

// `arg` as one shell word: in single quotes, each single quote inside written as '\''.
std::string ShellQuoted(const std::string& arg);

// Runs `command` with /bin/sh and waits for it; its standard output and error, together, are
// appended to `output`. The exit code, or -1 when the command could not be run or did not exit.
int RunShell(const std::string& command, std::string& output);
