/*
 * Finds out whether a stream is a terminal and how wide its console is.
 */
#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) {
        return 0;
    }
    // The visible window's edges are inclusive: 0 to 79 gives 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}
