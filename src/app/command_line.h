// The launch argument: the first command-line argument that is not an option, handed on to the main
// program. Written once by start-up before the worker thread exists, only read afterwards.
#pragma once

#include <string>
#include <vector>

extern std::string g_strLaunchArg;

// Options begin with one of `optionPrefixes`: "-" and "/" on Windows; only "-" on POSIX, where "/"
// begins an absolute path and a document path is the usual launch argument. Options are ignored.
// `args` excludes the program name. Empty when every argument is an option.
std::string FindLaunchArgument(const std::vector<std::string>& args, const std::string& optionPrefixes);
