// What an update run achieved, as values for the front end to put into words: whether the list of
// files was had, and which files were not brought up to date and why. The run fills it as it learns
// each outcome (update_run.h); the sequence hands it to the front end after the run
// (LauncherWindow::ShowRunOutcome). Used by the worker thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "update/install/refresh_outcome.h"

struct UpdateEntry;

// How far the run got with the manifest.
enum class ManifestOutcome {
    kNotStarted,    // no run: the launcher's directory is unknown, or the run never reported
    kDataUnusable,  // data/ cannot be made or is not the launcher's own directory
    kLockBusy,      // another launcher's update held data/update.lock all the wait
    kNoAnswer,      // nothing came: no server, no connection, an empty answer
    kNotAManifest,  // an answer, but not a manifest (an error page, garbage, a cut one)
    kNotTrusted,  // with keys: not signed by one of them, for another application, or older than the kept one
    kNotSaved,    // data/main.htm cannot be written
    kNoList,      // a manifest without a list of files
    kAccepted,    // the list was read; each entry's outcome follows
};

// The run as a whole, from its outcome.
enum class RunResult {
    kCompleted,     // the list was read and every file it names is current
    kFailedInPart,  // the list was read, but some files were not brought up to date
    kNoUpdate,      // no list was had: nothing was updated
};

// A file that was not brought up to date, and why.
struct FileNotUpdated {
    std::string path;  // as the status line shows it: native separators, control characters replaced
    RefreshOutcome reason;
};

class RunOutcome {
  public:
    // Enough to name in a short summary; the others are counted.
    static constexpr size_t kNamedLimit = 20;

    void Manifest(ManifestOutcome outcome) { m_manifest = outcome; }
    // Keeps the entry when it was not brought up to date (current and updated files are not kept).
    void Entry(const UpdateEntry& entry, RefreshOutcome outcome);
    // The run ended in an exception: entries after the last one told were not looked at.
    void Stopped() { m_stopped = true; }

    ManifestOutcome manifest() const { return m_manifest; }
    bool stopped() const { return m_stopped; }
    // The first kNamedLimit files not brought up to date, in the list's order.
    const std::vector<FileNotUpdated>& named() const { return m_named; }
    // The files not brought up to date beyond those named.
    size_t unnamed() const { return m_unnamed; }
    RunResult Result() const;

  private:
    ManifestOutcome m_manifest = ManifestOutcome::kNotStarted;
    std::vector<FileNotUpdated> m_named;
    size_t m_unnamed = 0;
    bool m_stopped = false;
};
