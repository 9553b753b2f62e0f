// The optional run log (LORVANE_RUN_LOG=ON at build time): what the last update run did, in
// data/last-run.log, for a maker's support to ask a user for. Each run that takes the update lock
// rewrites the file when it ends: a header, the manifest's outcome, one line per entry, a summary.
// The file never grows beyond kRunLogLimit bytes; entry lines past the limit are counted instead.
// A disabled log records nothing and writes nothing. Used by the worker thread only.
//
// Format, version 1 (lines end with LF; paths as the manifest gives them, control bytes as "?"):
//   lorvane run log 1
//   manifest: <url>
//   manifest: accepted | not fetched | not accepted (...) | not saved | no list
//   current <path>            the file already matched its digest
//   updated <path>            downloaded, verified and put in place
//   failed <path>: <why>      left as it was, tried again on the next run
//   skipped <line>: <why>     an entry the launcher cannot take
//   summary: N current, N updated, N failed, N skipped[, N lines left out]
#pragma once

#include <cstddef>
#include <string>

#include "update/install/file_refresh.h"

// Whether this build keeps the run log (LORVANE_RUN_LOG).
extern const bool kRunLogBuiltIn;

constexpr size_t kRunLogLimit = 64 * 1024;

class RunLog {
  public:
    // `dataDir` is the launcher's data directory with its trailing separator.
    RunLog(bool enabled, const std::string& dataDir, const std::string& manifestUrl);
    // Writes the log, when enabled. Never throws.
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // The manifest's outcome: "accepted", or what kept the run from the list.
    void Manifest(const std::string& outcome);
    void Entry(const UpdateEntry& entry, RefreshOutcome outcome);
    // An entry line the launcher skips.
    void Skipped(const std::string& line);

  private:
    void Add(std::string line);

    bool m_enabled;
    std::string m_path;
    std::string m_text;
    size_t m_current = 0;
    size_t m_updated = 0;
    size_t m_failed = 0;
    size_t m_skipped = 0;
    size_t m_leftOut = 0;
};
