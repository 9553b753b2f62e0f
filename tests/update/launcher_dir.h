// Helpers shared by the update-run tests: a launcher directory inside a temporary directory (so that
// anything written beside it shows), MD5 texts, zip archives built by python3 (on Windows by the zip
// tests' builder), a port nobody serves.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

class LauncherDir {
  public:
    LauncherDir();

    // The launcher's directory with its trailing separator: <temporary>/launcher/.
    const std::string& base() const { return m_base; }
    // The temporary directory that holds the launcher's directory.
    const TempDir& root() const { return m_root; }

    std::string Path(const std::string& relative) const { return m_base + relative; }
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    // Every file (not directory) under `relative`, as paths relative to the launcher's directory, with
    // "/" as separator.
    std::vector<std::string> FilesUnder(const std::string& relative) const;

  private:
    TempDir m_root;
    std::string m_base;
};

// The MD5 of `bytes` as 32 lowercase hexadecimal digits.
std::string Md5Text(const std::string& bytes);
// `text` with its ASCII letters in upper case.
std::string UpperCase(std::string text);
// A zip archive (deflated) whose entries are the given name/content pairs, in order.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// An http:// URL on 127.0.0.1 at a port that was free a moment ago: connecting is refused.
std::string UnservedUrl(const std::string& path);
