// Programs run as a maker runs them from a POSIX shell, for the end-to-end tests of the command-line
// tools: what they print and how they end.
#pragma once

#include <string>
#include <vector>

struct ShellOutcome {
    int exitCode = -1;   // -1 when the command could not start or did not end by itself
    std::string output;  // standard output and standard error together
};

// `arg` as one word of a shell command, whatever bytes it holds.
std::string ShellQuoted(const std::string& arg);

// Runs `command` with /bin/sh and waits for it to end.
ShellOutcome RunShell(const std::string& command);

// Runs `program` with `args`, each one word; in `workingDir` when one is given.
ShellOutcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& workingDir = "");

// Reads `json` with Python's parser and prints `expression` of it (the document is `d`); a document
// that is not valid JSON gives no output and a failed exit.
ShellOutcome QueryJson(const std::string& json, const std::string& expression);
