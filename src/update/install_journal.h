// The record of the install under way, so that the run after a kill removes the staging file it left,
// whatever its manifest lists.
//
// data/install.journal exists only while an install runs. Its format, text with "\n" line ends:
//   lorvane-install-journal 1
//   <the entry's relative path as the launcher names the file (LocalRelativePath)>
// The staging file is that path with kStagingSuffix appended. A reader meets a journal it does not
// understand (another first line, no path, a line without its end, more than 4 KiB) only after a
// kill during the journal's own writing, or from another hand: it acts on none of it and removes it.
// The journal is not flushed to the disk: it covers a kill, not a power cut.
// Used on the worker thread, while the run holds the update lock.
#pragma once

#include <string>

class InstallJournal {
  public:
    // `baseDir` is the launcher's directory with its trailing separator.
    explicit InstallJournal(std::string baseDir);

    // Removes the staging file named by a journal that an earlier run left, when the path is still
    // one an entry may write (MayWriteTarget), then the journal itself.
    void RemoveInterruptedInstall() const;

    // InstallFileAtomically(payload, staging, target, permissions) with the journal naming `relative`
    // while it runs. Nothing is installed when the journal cannot be written; false then, or when the
    // install fails.
    bool Install(const std::string& relative, const std::string& payload, const std::string& staging,
                 const std::string& target, int permissions) const;

  private:
    std::string m_baseDir;
    std::string m_path;
};
