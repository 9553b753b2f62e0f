// The release's main program, the file the launcher starts beside itself once the update is done. A
// release without it, or with it unable to run, installs well and then starts nothing; the build says
// so while the maker can still fix the release.
#pragma once

#include <string>
#include <vector>

#include "site/release_walk.h"

// The launcher's main program when the build is not told another (LORVANE_MAIN_PROGRAM of this build).
extern const char kDefaultMainProgram[];

// Why `name` cannot be a main program's name (a file beside the launcher), or empty.
std::string MainProgramNameProblem(const std::string& name);

// Adds a warning to `warnings` when `mainProgram` is not a file at the top of the release, or, where
// `modeBitsKnown` (a publisher on a system with POSIX permissions), when it has no execute bit: Linux
// launchers install it with the bits it is published with.
void CheckMainProgram(const std::vector<ReleaseFile>& files, const std::string& mainProgram,
                      bool modeBitsKnown, std::vector<std::string>& warnings);
