// The record of the install under way and of the old files installs moved aside, so that a later run
// removes the staging file a kill left and the files moved aside, whatever its manifest lists.
//
// data/install.journal exists while an install runs, and after it for as long as a file it moved aside
// (kMovedAsideSuffix: the file was in use) cannot be removed. Its format, text with "\n" line ends:
//   lorvane-install-journal 1
//   <an entry's relative path as the launcher names the file (LocalRelativePath)>
//   ... (one line for each path)
// For each path, the staging file is that path with kStagingSuffix appended and the old file moved
// aside that path with kMovedAsideSuffix appended. A reader meets a journal it does not
// understand (another first line, no path, a line without its end, more than 4 KiB) only after a
// kill during the journal's own writing, or from another hand: it acts on none of it and removes it.
// The journal is not flushed to the disk: it covers a kill, not a power cut.
// Used on the worker thread, while the run holds the update lock.
#pragma once

#include <string>
#include <vector>

class InstallJournal {
  public:
    // `baseDir` is the launcher's directory with its trailing separator.
    explicit InstallJournal(std::string baseDir);

    // For each path of a journal that an earlier run left, when the path is still one an entry may
    // write (MayWriteTarget): removes its staging file and settles what was moved aside
    // (SettleMovedAside). The journal then names only the paths whose file moved aside is still held,
    // and is removed when there is none.
    void RemoveInterruptedInstall() const;

    // InstallFileAtomically(payload, staging, target, permissions) with the journal naming `relative`
    // while it runs, and afterwards when the old file was moved aside and is still there. Nothing is
    // installed when the journal cannot be written; false then, or when the install fails.
    bool Install(const std::string& relative, const std::string& payload, const std::string& staging,
                 const std::string& target, int permissions) const;

  private:
    std::vector<std::string> ReadPaths() const;  // none for a journal that is not understood
    std::string TargetOf(const std::string& relative) const;
    // Rewrites the journal with those of `paths` whose file moved aside is still there; removes it
    // when there is none.
    void KeepOnlyPathsMovedAside(const std::vector<std::string>& paths) const;

    std::string m_baseDir;
    std::string m_path;
};
