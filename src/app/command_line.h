// The launch argument: the first command-line argument that is not an option, handed on to the main
// program. Written once by start-up before the worker thread exists, only read afterwards.
#pragma once

#include <string>
#include <vector>

extern std::string g_strLaunchArg;
// Whether the command line asked for a repair (kRepairOption): every file digested, whatever the build's
// quick check says. Written by start-up like g_strLaunchArg.
extern bool g_bRepair;

// The repair option's name, behind an option prefix: "--repair" everywhere, "/repair" on Windows too.
constexpr char kRepairOption[] = "repair";

// Options begin with one of `optionPrefixes`: "-" and "/" on Windows; only "-" on POSIX, where "/"
// begins an absolute path and a document path is the usual launch argument. Options are ignored.
// `args` excludes the program name. Empty when every argument is an option.
std::string FindLaunchArgument(const std::vector<std::string>& args, const std::string& optionPrefixes);

// Whether one of `args` is the option `name`: one or two of `optionPrefixes`' characters, then `name`
// exactly ("-name", "--name", "/name").
bool HasOption(const std::vector<std::string>& args, const std::string& name, const std::string& optionPrefixes);
