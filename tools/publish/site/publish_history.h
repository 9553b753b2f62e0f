// The history of what `build` published into one OUT_DIR: for every release, its serial number and the
// (path, digest, payload) of each of its files. It is what the removal lines of later releases are made
// from, and what a clean-up of old payloads can be made from. This module is its only reader and writer.
//
// On disk: OUT_DIR/publish-history.txt, UTF-8 text, LF line ends:
//     lorvane-publish history 1                  the format and its version
//     release <serial>                           one per build, serials rising from 1
//     file <digest> <payload> <path>             one per file of that release
//     end                                        the last line: a cut file is refused
// <digest> is 32 lowercase hexadecimal digits, <payload> the payload's name under OUT_DIR/files/
// (<digest> or <digest>.zip), <path> the file's '/'-separated path below the release directory (never
// white space: the release walk refuses such names). Anything else is refused, never guessed at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char kHistoryFileName[];

struct PublishedFile {
    std::string path;
    std::string digest;
    std::string payload;
};

struct PublishedRelease {
    uint64_t serial = 0;
    std::vector<PublishedFile> files;
};

struct PublishHistory {
    std::vector<PublishedRelease> releases;  // oldest first

    // The serial the next release gets: one more than the last.
    uint64_t NextSerial() const { return releases.empty() ? 1 : releases.back().serial + 1; }
};

// The history kept in `outDir`; an OUT_DIR without one has an empty history. False with `error` set
// when the file cannot be read or is not a history this version understands.
bool LoadHistory(const std::string& outDir, PublishHistory& history, std::string& error);

// Replaces the history in `outDir` in one step (a temporary file renamed over it).
bool SaveHistory(const std::string& outDir, const PublishHistory& history, std::string& error);

// The text form, and its reader; ParseHistory refuses what FormatHistory would not write.
std::string FormatHistory(const PublishHistory& history);
bool ParseHistory(const std::string& text, PublishHistory& history, std::string& error);
