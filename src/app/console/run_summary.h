// The console's account of a run: a short summary of what failed, and the process's exit status.
#pragma once

#include <string>
#include <vector>

#include "update/run_outcome.h"

// The console launcher's exit statuses. The main program is started in every case; one that is
// missing or cannot be started outweighs whatever the update did, since the user is left without it.
enum ConsoleExitStatus : int {
    kExitCompleted = 0,          // the list was read and every file is current
    kExitFailedInPart = 1,       // some files were not brought up to date; the others were
    kExitNoUpdate = 2,           // no list was had (the server not reached, say): nothing was updated
    kExitProgramNotStarted = 3,  // the main program is missing or cannot be started
};

// Empty when the run completed; otherwise why nothing was updated, or which files were not and why.
std::vector<std::string> SummaryLines(const RunOutcome& outcome);

ConsoleExitStatus ExitStatusOf(RunResult result, bool programStarted);
