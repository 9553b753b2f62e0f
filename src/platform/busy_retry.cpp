#include "platform/busy_retry.h"

#include <iterator>
#include <thread>

#include "platform/file_operations.h"

namespace {

// The pauses after each busy answer, growing: most scanners let go within a few tens of milliseconds.
constexpr std::chrono::milliseconds kPauses[] = {
    std::chrono::milliseconds(25),  std::chrono::milliseconds(50),  std::chrono::milliseconds(100),
    std::chrono::milliseconds(200), std::chrono::milliseconds(400), std::chrono::milliseconds(400),
    std::chrono::milliseconds(400),
};
// While the new file is the one held, tries go on once a second up to this long in all: a scanner
// can take tens of seconds over a large program, and a file nobody else made is not held for good.
constexpr std::chrono::milliseconds kNewFilePause(1000);
constexpr std::chrono::milliseconds kNewFileBudget(30000);

}  // namespace

bool OnlyNewCopy(const std::string& staging, const std::string& target) {
    return !FileExists(target) && FileExists(target + kMovedAsideSuffix) && FileExists(staging);
}

void SleepBetweenTries(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
}

StepResult RetryWhileBusy(const std::function<StepResult()>& step, const RetryPause& pause) {
    StepResult result = step();
    std::chrono::milliseconds waited{0};
    for (size_t tries = 0; IsBusy(result); ++tries) {
        std::chrono::milliseconds wait;
        if (tries < std::size(kPauses)) {
            wait = kPauses[tries];
        } else if (result == StepResult::kNewFileBusy && waited + kNewFilePause <= kNewFileBudget) {
            wait = kNewFilePause;
        } else {
            break;
        }
        pause(wait);
        waited += wait;
        result = step();
    }
    return result;
}

bool InstallThroughSteps(InstallSteps& steps, const RetryPause& pause, const std::string& source,
                         const std::string& staging, const std::string& target, int permissions) {
    const bool installed =
        RetryWhileBusy([&] { return steps.WriteStaging(source, staging, target, permissions); }, pause) ==
            StepResult::kDone &&
        RetryWhileBusy([&] { return steps.Replace(staging, target); }, pause) == StepResult::kDone;
    if (!installed && !OnlyNewCopy(staging, target)) {
        // The rename never happened, so the target is as it was; a staging file still held is left to
        // the next run, which removes it first.
        RetryWhileBusy([&] { return steps.Remove(staging); }, pause);
    }
    return installed;
}

bool InstallFileAtomically(const std::string& source, const std::string& staging, const std::string& target,
                           int permissions) {
    SystemInstallSteps steps;
    return InstallThroughSteps(steps, SleepBetweenTries, source, staging, target, permissions);
}

std::string FreshTemporaryName(const std::string& usual, int n) {
    return usual + "-" + std::to_string(n) + kFreshTemporarySuffix;
}

std::string ClaimTemporaryName(InstallSteps& steps, const RetryPause& pause, const std::string& usual) {
    if (!IsBusy(RetryWhileBusy([&] { return steps.Create(usual); }, pause))) {
        return usual;
    }
    for (int n = 1; n <= kFreshTemporaryNames; ++n) {
        const std::string fresh = FreshTemporaryName(usual, n);
        if (steps.Create(fresh) == StepResult::kDone) {
            return fresh;
        }
    }
    return usual;
}

std::string ClaimTemporaryName(const std::string& usual) {
    SystemInstallSteps steps;
    return ClaimTemporaryName(steps, SleepBetweenTries, usual);
}

bool RemoveTemporaryFile(InstallSteps& steps, const RetryPause& pause, const std::string& path) {
    return RetryWhileBusy([&] { return steps.Remove(path); }, pause) == StepResult::kDone;
}

bool RemoveTemporaryFile(const std::string& path) {
    SystemInstallSteps steps;
    return RemoveTemporaryFile(steps, SleepBetweenTries, path);
}

void SettleMovedAside(const std::string& target) {
    const std::string aside = target + kMovedAsideSuffix;
    if (!FileExists(aside)) {
        return;
    }
    SystemInstallSteps steps;
    if (!FileExists(target)) {
        steps.Replace(aside, target);
        return;
    }
    // Still held (the previous launcher has not ended yet, a program still runs): left for a later run.
    steps.Remove(aside);
}
