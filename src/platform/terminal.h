// What the console front end and the publishing tool need to know about their output.
#pragma once

#include <cstdio>

// Whether `stream` is an interactive terminal, where a line can be redrawn in place.
// POSIX: isatty(fileno(stream)). Windows: _isatty(_fileno(stream)).
bool IsTerminal(std::FILE* stream);

// The width of the terminal `stream` writes to, in columns; 0 when it is not a terminal or does not
// say. POSIX: TIOCGWINSZ. Windows: the console screen buffer's window.
int TerminalColumns(std::FILE* stream);
