// What the console front end needs to know about its output.
#pragma once

#include <cstdio>

// Whether `stream` is an interactive terminal, where a line can be redrawn in place.
// POSIX: isatty(fileno(stream)). Windows: _isatty(_fileno(stream)).
bool IsTerminal(std::FILE* stream);
