// The record of verified files, data/verified.files, which the quick check (update/install/quick_check.h)
// reads at the start of a refresh and writes anew at its end: for each file the launcher digested and
// found current, or installed, the digests it verified and the file's stamp (platform/file_identity.h)
// as it stood then. This module is the file's only reader and writer. Used on the worker thread, while
// the run holds the update lock.
//
// Format, version 1: text, lines end with LF, numbers in decimal, times in nanoseconds since 1970:
//   lorvane verified files 1
//   directory <the launcher's directory, as the run that wrote it named it>
//   start <the file system's time as that run's refresh began>
//   <md5> <sha256, or - when the run was not signed> <size> <modified> <changed> <volume> <index> <path>
//   ... (one line per file; the path, relative to the launcher's directory, runs to the line's end)
//   end <the number of file lines>
// A record that is missing, not a file of the launcher's own, larger than kVerifiedFilesLimit, of
// another first line, from another directory, or with any line that does not read exactly so (an "end"
// line missing or miscounted: cut short) is empty: every file is then digested as without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/file_identity.h"

// Room for 100,000 files with paths of 250 bytes; the files past it are simply not recorded.
constexpr size_t kVerifiedFilesLimit = 64 * 1024 * 1024;

struct VerifiedFile {
    std::string md5;
    std::string sha256;  // empty when the run that verified the file was not signed
    FileStamp stamp;     // taken before the file was digested, or after it was installed
};

struct VerifiedFiles {
    std::string directory;  // the launcher's directory with its trailing separator
    int64_t start = 0;      // no file modified later than kTimestampGranularity before it is trusted
    std::unordered_map<std::string, VerifiedFile> files;  // by relative path, as the launcher names it
};

// The record as `text` holds it, when it was written for `baseDir`; false (and `record` empty) otherwise.
bool ParseVerifiedFiles(const std::string& text, const std::string& baseDir, VerifiedFiles& record);
// The record's text; files whose line would take it past kVerifiedFilesLimit, and paths with a line
// break, are left out.
std::string FormatVerifiedFiles(const VerifiedFiles& record);

// A file of the kept record as the quick check reads it at every start: its texts viewed in the
// record's bytes, nothing copied.
struct KeptFile {
    std::string_view md5;
    std::string_view sha256;  // empty when the run that verified the file was not signed
    FileStamp stamp;
    bool carried = false;  // the quick check's own mark: vouched for in this run
};

// The kept record: its bytes, which every view points into, and its files by path. Neither copied
// nor moved, so that the views stay where the bytes are.
struct KeptFiles {
    KeptFiles() = default;
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;

    bool read = false;  // a record was found and understood (it may list no file)
    std::string text;
    int64_t start = 0;
    std::unordered_map<std::string_view, KeptFile> files;
};

// The record kept in `baseDir`'s data/, into `kept`; no files when there is none or it is not
// understood (as ParseVerifiedFiles).
void ReadKeptFiles(const std::string& baseDir, KeptFiles& kept);
// Replaces the kept record by `record`, written to a temporary name and renamed over it, so that a kill
// leaves the old record or the new one. False when it could not be written.
bool WriteVerifiedFiles(const std::string& baseDir, const VerifiedFiles& record);
// Removes the kept record, whatever stands at its name: a build without the quick check keeps none.
void RemoveVerifiedFiles(const std::string& baseDir);
