// The entry field that carries a file's permission bits to the launcher on POSIX systems.
#pragma once

#include <string>

// "mode=<octal>" with the read, write and execute bits of `permissions` when any execute bit is set,
// otherwise empty: such a file keeps its installed mode, or takes the launcher's default when new.
std::string ModeField(unsigned permissions);
