// The launcher's own working files in data/, beside the application's files. None of them is ever
// an entry's target: an entry that could replace the lock, the saved manifest or the download would
// let a manifest break every later run. A name added to data/ by the launcher goes into the list in
// launcher_files.cpp, so that the refusal covers it at once.
#pragma once

#include <string>

// The working directory, relative to the launcher's directory.
extern const char kDataDirectoryName[];
// Names in data/.
extern const char kSavedManifestName[];     // the last accepted manifest
extern const char kDownloadName[];          // a plain download while it is verified
extern const char kRebuildName[];           // a file rebuilt from a delta while it is verified
extern const char kUnpackDirectoryName[];   // zip payloads and what is unpacked from them
extern const char kUpdateLockName[];        // one update at a time; stays after a run
extern const char kInstallJournalName[];    // the install under way, for the next run to clean up
extern const char kPartialDirectoryName[];  // what stopped downloads received, to be continued
extern const char kRunLogName[];            // the last run's log, when the build keeps one
extern const char kVerifiedFilesName[];     // the files last verified, for the quick check

// Suffix of the file an install is staged in, beside its target; see InstallFileAtomically.
extern const char kStagingSuffix[];

// Whether `relative` (the launcher's UTF-8 path, either separator) names data/ itself, one of the
// launcher's own names in it or anything below them, a staging name, a moved-aside name or a fresh
// temporary name (platform/install_steps.h) anywhere, or, in the launcher's directory itself, a
// library the Windows launcher loads (wininet.dll, netapi32.dll, its other imports). Names are compared as
// Windows reads them: ASCII letters in either case, trailing dots and spaces dropped, a stream suffix
// (":...") ignored.
bool IsLauncherOwnedPath(const std::string& relative);
