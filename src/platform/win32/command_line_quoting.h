// Quoting one argument for a Windows command line.
#pragma once

#include <string>

// `argument` as it must stand in a command line so that the standard splitter (CommandLineToArgvW,
// the C run-time's) gives it back unchanged as one argument. Text without blanks or quotes stays as
// it is; otherwise it is enclosed in quotes, with every quote escaped by a backslash and every run of
// backslashes before a quote, or before the closing quote, doubled.
std::string QuoteCommandLineArgument(const std::string& argument);
