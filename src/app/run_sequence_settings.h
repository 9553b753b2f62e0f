// The run sequence's settings as the launcher makes them: its texts in the run's language, its request path,
// the compiled-in server and main program, and the launch argument from its command line. Every front end
// hands them to WorkerMain.
#pragma once

#include <string>

#include "update/run_sequence.h"

// The compiled-in manifest request: scheme://host followed by the branding's path (by default
// /tv/main.asp?flag=u&Ver=201).
std::string UpdateRequestUrl();

// Read when called: call it on the worker thread, after start-up stored g_strLaunchArg and g_bRepair.
RunSequenceSettings BuildRunSequenceSettings();
