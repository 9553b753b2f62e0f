// The program's display name: the caption of the message boxes the launcher shows.
#pragma once

#include <string>

// The file name of `executablePath` (after its last "/" or "\") without its extension (from its
// last "."), e.g. "lorvane" for "/opt/tavelin/lorvane" and "launcher" for "C:\app\launcher.exe".
// A name that is all extension (".hidden") is kept whole.
std::string ProgramDisplayName(const std::string& executablePath);
