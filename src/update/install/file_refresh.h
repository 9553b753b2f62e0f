// Brings one file of the installed application up to date: compare its digest with the manifest's,
// download when they differ, unpack a zip payload, verify, and only then put it in place.
// Runs on the worker thread; reports each step of a file that is not found current, and the
// download's progress, to the sink.
#pragma once

#include <string>

#include "net/status_sink.h"
#include "platform/on_disk_path.h"
#include "update/install/install_journal.h"
#include "update/install/quick_check.h"
#include "update/install/refresh_outcome.h"
#include "update/manifest/update_entry.h"
#include "update/state/launcher_files.h"

class CMd5Digest;
class DeltaRebuild;
class ReleaseTrust;
class ResumableDownload;

class FileRefresh {
  public:
    // `baseDir` is the launcher's directory with its trailing separator; every path is built on it.
    // The digest, download, trust and sink are the run's and must outlive this object. `quickCheck`:
    // whether a file unchanged since it was last verified is taken as current unread (quick_check.h).
    // `delta`, when given, rebuilds a changed file from its old copy where the entry offers a delta
    // (update/delta/delta_rebuild.h); it too must outlive this object.
    FileRefresh(std::string baseDir, CMd5Digest& digest, ResumableDownload& download, ReleaseTrust& trust,
                StatusSink& sink, QuickCheckMode quickCheck = QuickCheckMode::kOff,
                DeltaRebuild* delta = nullptr);

    // A file that cannot be refreshed stays as it was and is tried again on the next run. An entry
    // whose path would leave the launcher's directory is skipped untouched.
    RefreshOutcome RefreshEntry(const UpdateEntry& entry);

  private:
    RefreshOutcome Refresh(const UpdateEntry& entry);
    void Report(FileStep step);
    std::string DigestOf(const std::string& path);

    std::string m_baseDir;
    std::string m_downloadPath;  // data/data_tmp.dat
    std::string m_rebuildPath;   // data/delta_tmp.dat
    std::string m_archivePath;   // zip payloads, in a directory of their own
    OnDiskDirectory m_onDisk;    // the launcher's directory, resolved once for the run
    InstallJournal m_journal;
    QuickCheck m_quickCheck;
    CMd5Digest& m_digest;
    ResumableDownload& m_download;
    ReleaseTrust& m_trust;
    DeltaRebuild* m_delta;  // null: every changed file is downloaded whole
    StatusSink& m_sink;
    std::string m_shownPath;  // the entry's path as reported, once its check began
    bool m_downloadAnnounced = false;
};
