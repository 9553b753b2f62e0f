// Trying a file step again while someone else holds the file, for a second or two at most: long enough
// for a scanner to finish with a freshly written file, short enough that a file held for good (an open
// document, a running program) only costs the run that much before it is left for the next run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/install_steps.h"

// Waits between two tries: the run sleeps, a test records.
using RetryPause = std::function<void(std::chrono::milliseconds)>;

// The pause of the run: the thread sleeps.
void SleepBetweenTries(std::chrono::milliseconds pause);

// Runs `step` until it is done or fails for good; while it answers busy it is tried again after
// growing pauses of about 1.6 seconds in all, then its last answer (busy) is returned. While the
// new file is the one held (kNewFileBusy) the tries go on, once a second, up to 30 seconds in all.
StepResult RetryWhileBusy(const std::function<StepResult()>& step, const RetryPause& pause);

// Puts a copy of `source` in place of `target` through `steps`, each step tried again while busy: the
// staging file is written, then renamed over the target. On failure the staging file is removed (when
// it can be) and the target is untouched. See InstallFileAtomically. One state is the exception: a
// swap whose move-in and move-back both failed leaves no target, the old file aside and the staging
// file, the only complete new copy; the staging file then stays (OnlyNewCopy).
bool InstallThroughSteps(InstallSteps& steps, const RetryPause& pause, const std::string& source,
                         const std::string& staging, const std::string& target, int permissions);

// Whether `staging` is all that stands of the new file while nothing stands at `target` (the old one
// moved aside): never removed then.
bool OnlyNewCopy(const std::string& staging, const std::string& target);

// The name of the n-th fresh temporary name for `usual` (n from 1 to kFreshTemporaryNames).
std::string FreshTemporaryName(const std::string& usual, int n);

// The name to write a temporary file under, created empty: `usual` when it can be created (tried again
// while busy); when it stays busy, the first fresh name (FreshTemporaryName) that can be created at
// once. When none can, or the usual name fails for good, `usual`: writing it then fails as it would have.
std::string ClaimTemporaryName(InstallSteps& steps, const RetryPause& pause, const std::string& usual);
// The same with the system's steps and the run's pause.
std::string ClaimTemporaryName(const std::string& usual);

// Deletes the temporary file at `path`, tried again while busy. True when it is gone.
bool RemoveTemporaryFile(InstallSteps& steps, const RetryPause& pause, const std::string& path);
// The same with the system's steps and the run's pause.
bool RemoveTemporaryFile(const std::string& path);

// Settles what an earlier install moved aside for `target`: removed once nobody holds it, or moved back
// when the run that moved it aside ended before the new file was in.
void SettleMovedAside(const std::string& target);
