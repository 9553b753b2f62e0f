// The quick check (LORVANE_QUICK_CHECK=ON at build time): a file that stands exactly as it stood when
// the launcher last verified its digest (the same size, modification and change times and file
// identity; platform/file_identity.h), where that digest is the one the manifest now expects, is current
// without being read. Everything else is digested as without it. What was verified is kept in the record
// of verified files (update/state/verified_files.h), rewritten at the end of every refresh with what
// this run verified.
//
// It cannot see a change that keeps the size, both times and the identity: that takes a forged change
// time or a failing disk. A repair run digests every file and starts the record afresh.
//
// A stamp taken within kTimestampGranularity of the file's own modification is not trusted: a write in
// the same tick of the file system's clock would leave it as it was. The tick is judged by the file
// system's own clock, read at the start of the refresh from a file made then, so that the system's
// clock and a network share's do not have to agree.
//
// Used by the file refresh on the worker thread, while the run holds the update lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "update/manifest/update_entry.h"
#include "update/state/verified_files.h"

class ReleaseTrust;

// Whether this build has the quick check (LORVANE_QUICK_CHECK).
extern const bool kQuickCheckBuiltIn;

// 2 s: FAT's write times; every other file system the launcher meets keeps finer ones.
constexpr int64_t kTimestampGranularity = 2000000000;

enum class QuickCheckMode {
    kOff,     // every file digested; no record kept, and one an earlier build left is removed
    kOn,      // the record vouches where it can; rewritten at the end
    kRepair,  // every file digested; the record made afresh from what this run verified
};

class QuickCheck {
  public:
    // `baseDir` is the launcher's directory with its trailing separator. The trust is the run's and must
    // outlive this object: with signed releases a file is recorded only with the SHA-256 it was seen
    // to have.
    QuickCheck(std::string baseDir, QuickCheckMode mode, ReleaseTrust& trust);
    // Writes the record (kOn, kRepair) unless it would say what the kept one says. Never throws.
    ~QuickCheck();
    QuickCheck(const QuickCheck&) = delete;
    QuickCheck& operator=(const QuickCheck&) = delete;

    // Whether the file at `target` (the entry's, `relative` as the launcher names it) is current by its
    // record, unread. Takes the stamp that a following Digested compares.
    bool Vouches(const std::string& relative, const std::string& target, const UpdateEntry& entry);
    // The file was just digested and matched the entry: recorded when it stands as Vouches found it.
    void Digested(const std::string& relative, const std::string& target, const UpdateEntry& entry);
    // The entry's verified download was just put in place at `target`.
    void Installed(const std::string& relative, const std::string& target, const UpdateEntry& entry);

  private:
    void Record(const std::string& relative, const UpdateEntry& entry, const FileStamp& stamp);
    // This run's record: what it verified, and the kept files it vouched for.
    void CarryVouchedFiles();

    std::string m_baseDir;
    QuickCheckMode m_mode;
    ReleaseTrust& m_trust;
    KeptFiles m_kept;          // what an earlier run verified; empty unless kOn
    size_t m_carried = 0;      // kept files vouched for in this run, and so carried into its record
    VerifiedFiles m_verified;  // what this run digested or installed
    bool m_clockRead = false;  // the file system's time at the start is known; else nothing is recorded
    bool m_recorded = false;   // a file was recorded afresh (digested or installed)
    std::string m_stampedPath;
    FileStamp m_stamp;         // the stamp Vouches took of m_stampedPath
    bool m_stamped = false;
};
