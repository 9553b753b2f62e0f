/*
 * Asks isatty about the stream's descriptor; an error counts as no terminal.
 */
#include <unistd.h>

#include "terminal.h"

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}
