// The launcher's working directory data/ before, during and after a run: made when missing, refused
// when it is not a real directory, and cleared of whatever a killed or a bad earlier run left in the
// places of the launcher's own files. After a run data/ holds the saved manifest and the lock only.
// Used on the worker thread.
#pragma once

#include <cstddef>
#include <string>

// Makes data/ when it is missing and clears the lock's place of anything but a file (a directory or
// a link there would stop every later update). False when data/ is not a real directory inside the
// launcher's directory (a link, a junction, a file): the run then updates nothing, since everything
// it writes there would go elsewhere. Called before the update lock is taken.
bool PrepareDataDirectory(const std::string& baseDir);

// Whether the file at `path` is a file of the launcher's own (platform/own_file.h) holding exactly
// `bytes`, read a piece at a time: the usual answer, yes, then costs no second copy of a manifest of
// many megabytes in memory.
bool OwnFileHolds(const std::string& path, const std::string& bytes);

// The whole of the file at `path` in `text`, when it is a file of the launcher's own that holds at
// most `limit` bytes; false (and `text` empty) when it is not, cannot be read, or holds more. Never
// more than `limit` bytes and a piece are read: a file planted in data/ cannot fill the memory.
bool ReadOwnFile(const std::string& path, size_t limit, std::string& text);

// Keeps `bytes` as data/<name> (the saved manifest, the record of verified files) the way every install
// is made: written to the download's temporary name, then copied to a staging file beside it and renamed
// over it. A link at the name is replaced, never written through, and a kill leaves the old copy or the
// new one. Not while a download is under way, whose name it takes. True once the new copy is in place. A file
// of the launcher's own that already holds `bytes` is left as it is.
bool ReplaceOwnFile(const std::string& baseDir, const std::string& name, const std::string& bytes);

// Removes the temporary files of a refresh (the download, the unpack directory with everything in it),
// the staging files of the saved manifest and of the record of verified files, anything but a file in the
// saved manifest's place (a directory, a link, a FIFO, a device: removed as it stands, never followed), and
// the staging file of an interrupted install. Called while the run holds the update lock.
void RemoveRunLeftovers(const std::string& baseDir);

// Removes the run's leftovers when made and again when it goes, whichever way the run ends.
class RunLeftoversCleanup {
  public:
    explicit RunLeftoversCleanup(std::string baseDir);
    ~RunLeftoversCleanup();
    RunLeftoversCleanup(const RunLeftoversCleanup&) = delete;
    RunLeftoversCleanup& operator=(const RunLeftoversCleanup&) = delete;

  private:
    std::string m_baseDir;
};
