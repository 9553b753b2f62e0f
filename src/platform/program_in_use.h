// Whether the main program is running from its file, so that the run leaves every file for a start
// when it is not: on Windows a running program's libraries are renamed aside and new ones moved in
// under it, and whatever it loads later comes from the new release, a mix of versions.
#pragma once

#include <string>

// True when the program at `path` runs (or is loaded) from that file.
// POSIX: always false. A file replaced by a rename keeps its old contents for whoever has it open or
// mapped, and a running program keeps the libraries it loaded; one it loads later is the new one, as
// on any update of a running program there.
// Windows: the file cannot be opened for writing while the system maps it as a program's image (the
// open fails with a sharing violation whatever sharing it asks for), so it is opened for writing,
// sharing everything, and closed again without a byte written. A handle that denies write sharing (a
// scanner reading the file) answers the same: the run then leaves the files for the next start too.
bool ProgramFileInUse(const std::string& path);
