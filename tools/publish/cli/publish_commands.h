// The commands of lorvane-publish. Each has its synopsis, its help and its body; main() picks one by
// name and answers --help and --version for all of them.
#pragma once

#include <string>
#include <vector>

// The exit codes every command shares.
constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;  // refused or problems found; the help says which for each command
constexpr int kExitUsage = 2;    // bad command line, or an input that cannot be read at all

struct PublishCommand {
    const char* name;
    const char* synopsis;  // the usage lines, without the program's name
    const char* help;      // what it does, its options and its exit codes
    int (*run)(const std::vector<std::string>& args);
};

const std::vector<PublishCommand>& PublishCommands();

// Reports a bad command line of the command called `name` on standard error, with its synopsis, and
// returns kExitUsage.
int UsageError(const std::string& name, const std::string& problem);

int RunBuild(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);
int RunDigest(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunKeygen(const std::vector<std::string>& args);
int RunPrune(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
