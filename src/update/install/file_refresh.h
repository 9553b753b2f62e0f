// Brings one file of the installed application up to date: compare its digest with the manifest's,
// download when they differ, unpack a zip payload, verify, and only then put it in place.
// Runs on the worker thread; reports each step of a file that is not found current, and the
// download's progress, to the sink.
#pragma once

#include <mutex>
#include <optional>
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

// An entry that Check found out of date, as its download and install need it.
struct OutOfDateFile {
    UpdateEntry entry;
    std::string relativePath;  // as the launcher names it (LocalRelativePath)
    std::string target;
    std::string staging;
    std::string shownPath;  // as reported
};

// Where one file's download comes from and goes, and what verifies it: the run's own for files
// refreshed one after another, and one for each transfer in flight. The download, the sink and the
// digest must outlive it.
struct DownloadPlace {
    ResumableDownload& download;
    StatusSink& sink;
    CMd5Digest& digest;
    DeltaRebuild* delta;       // null: every changed file is downloaded whole
    std::string downloadPath;  // a plain download
    std::string archivePath;   // a zip payload, in a directory of its own where its entry is unpacked
    std::string rebuildPath;   // a file rebuilt from its delta
};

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

    // RefreshEntry in two steps, for downloads in flight side by side. Check reads the file and
    // settles the entry (current, refused): its outcome; or it fills `file` and gives nothing when
    // the file must be downloaded. Check is called on one thread, never while an Update runs.
    std::optional<RefreshOutcome> Check(const UpdateEntry& entry, OutOfDateFile& file);
    // Downloads, unpacks, verifies and installs the file Check found out of date, reporting its steps
    // to the place's sink. Safe from several threads at once, each with a place of its own, for files
    // of different targets.
    RefreshOutcome Update(const OutOfDateFile& file, DownloadPlace& place);
    // The place of transfer `index` in flight: its temporary files in a directory of their own.
    DownloadPlace PlaceOfTransfer(size_t index, ResumableDownload& download, StatusSink& sink,
                                  CMd5Digest& digest, DeltaRebuild* delta) const;

  private:
    RefreshOutcome FetchAndInstall(const OutOfDateFile& file, DownloadPlace& place);
    // Whether the file was rebuilt at `path` from its delta and matches the entry's MD5.
    bool RebuiltFromDelta(const OutOfDateFile& file, DownloadPlace& place, const std::string& path);
    RefreshOutcome Install(const OutOfDateFile& file, DownloadPlace& place, const std::string& payload);
    void Report(StatusSink& sink, FileStep step, const std::string& path);

    std::string m_baseDir;
    OnDiskDirectory m_onDisk;  // the launcher's directory, resolved once for the run
    InstallJournal m_journal;
    QuickCheck m_quickCheck;
    CMd5Digest& m_digest;
    ReleaseTrust& m_trust;
    StatusSink& m_sink;
    DownloadPlace m_place;  // the run's own: data/data_tmp.dat, and zip payloads under data/unpack_tmp/
    // One install at a time: the journal names the one under way, and the record and the trust's
    // library are not shared between threads.
    std::mutex m_installLock;
};
