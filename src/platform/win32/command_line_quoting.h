// Quoting one argument for a Windows command line.
#pragma once

#include <string>

// `argument` as it must stand in a command line so that the standard splitter (CommandLineToArgvW,
// the C run-time's) gives it back unchanged as one argument. Text without blanks or quotes stays as
// it is; otherwise it is enclosed in quotes, with every quote escaped by a backslash and every run of
// backslashes before a quote, or before the closing quote, doubled. The rules are those of UTF-16
// text: in a double-byte code page the second byte of a character can have the value of a backslash,
// which quoting there would wrongly double or take for an escape.
std::wstring QuoteCommandLineArgument(const std::wstring& argument);
