// Trying a file step again while someone else holds the file, for a second or two at most: long enough
// for a scanner to finish with a freshly written file, short enough that a file held for good (an open
// document, a running program) only costs the run that much before it is left for the next run.
#pragma once

#include <chrono>
#include <functional>

#include "platform/install_steps.h"

// Waits between two tries: the run sleeps, a test records.
using RetryPause = std::function<void(std::chrono::milliseconds)>;

// The pause of the run: the thread sleeps.
void SleepBetweenTries(std::chrono::milliseconds pause);

// Runs `step` until it is done or fails for good; while it answers busy it is tried again after
// growing pauses of about 1.6 seconds in all, then its last answer (busy) is returned.
StepResult RetryWhileBusy(const std::function<StepResult()>& step, const RetryPause& pause);

// Puts a copy of `source` in place of `target` through `steps`, each step tried again while busy: the
// staging file is written, then renamed over the target. On failure the staging file is removed (when
// it can be) and the target is untouched. See InstallFileAtomically.
bool InstallThroughSteps(InstallSteps& steps, const RetryPause& pause, const std::string& source,
                         const std::string& staging, const std::string& target, int permissions);

// Settles what an earlier install moved aside for `target`: removed once nobody holds it, or moved back
// when the run that moved it aside ended before the new file was in.
void SettleMovedAside(const std::string& target);
