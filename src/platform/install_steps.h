// The steps of putting a file in place that another program can make fail for a moment: a virus
// scanner or an indexer opens a file that was just written, and while it holds it the file cannot be
// opened, renamed over or deleted. Behind this seam so that the waiting around the steps is the same on
// every system and can be tried with a stand-in that fails on purpose.
#pragma once

#include <string>

// What a file in use becomes when a new one is put in its place: the old file's name with this added,
// in its directory. The launcher owns such names: the next refresh of the file removes them.
constexpr char kMovedAsideSuffix[] = ".lorvane-old";

// A temporary file whose usual name stays busy (on Windows 7 and 8.1, and on FAT, exFAT and network
// shares, a deleted name stays "delete pending" while a scanner still holds the file, and creating it
// again fails) is written under a fresh
// name beside it instead: the usual name with "-<n>" and this added, n from 1 to kFreshTemporaryNames.
// The launcher owns such names, and the start of every run removes those of its temporary files.
constexpr char kFreshTemporarySuffix[] = ".lorvane-tmp";
constexpr int kFreshTemporaryNames = 8;

enum class StepResult {
    kDone,
    kBusy,  // held by someone else (a sharing or access violation): worth trying again shortly
    // The new file (the verified download, the staging file) held by someone else: a scanner reading
    // what was just written, which takes its time over a large file. Worth waiting for longer, since
    // giving up throws the verified download away and the next run fetches it again.
    kNewFileBusy,
    kFailed,  // for good: trying again changes nothing
};

inline bool IsBusy(StepResult result) {
    return result == StepResult::kBusy || result == StepResult::kNewFileBusy;
}

class InstallSteps {
  public:
    virtual ~InstallSteps() = default;

    // Creates `staging` afresh (whatever stands there, a leftover or a second hard link of a file
    // elsewhere, is deleted first and never written into), copies `source` into it, puts it on the disk
    // and closes it, all through the one handle, so that nobody else's handle can come in between. A
    // staging file may remain after a failure. Permission bits as InstallFileAtomically gives them.
    virtual StepResult WriteStaging(const std::string& source, const std::string& staging,
                                    const std::string& target, int permissions) = 0;
    // Renames `staging` over `target` in one step, replacing an existing file. Where the system cannot
    // rename over a file in use (Windows: a running program, a loaded library, a file open with delete
    // sharing), the old file is renamed to `target` + kMovedAsideSuffix first and the new one moved in.
    virtual StepResult Replace(const std::string& staging, const std::string& target) = 0;
    // Deletes the file at `path`; done when there is none.
    virtual StepResult Remove(const std::string& path) = 0;
    // Creates an empty file at `path` afresh, as WriteStaging does, and closes it: whether a temporary
    // file can be written under that name now.
    virtual StepResult Create(const std::string& path) = 0;
};

// The system's own steps.
class SystemInstallSteps final : public InstallSteps {
  public:
    StepResult WriteStaging(const std::string& source, const std::string& staging, const std::string& target,
                            int permissions) override;
    StepResult Replace(const std::string& staging, const std::string& target) override;
    StepResult Remove(const std::string& path) override;
    StepResult Create(const std::string& path) override;
};
