// Helpers shared by the update-run tests: a launcher directory inside a temporary directory (so that
// anything written beside it shows), the run's settings without its fixed waits, MD5 texts, zip
// archives built by python3 (on Windows by the zip tests' builder), a port nobody serves.
#pragma once

#include <string>
#include <vector>

#include "support/refusing_port.h"
#include "support/temp_dir.h"
#include "update/update_run.h"

class LauncherDir {
  public:
    // `name` (UTF-8) is the launcher directory's own name inside the temporary directory.
    explicit LauncherDir(const std::string& name = "launcher");

    // The launcher's directory with its trailing separator: <temporary>/<name>/.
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
    // What runs left behind, as FilesUnder gives it: every file under data/ but the saved manifest,
    // the lock file, the run log and the record of verified files, and every staging file anywhere (a file
    // inside a staging directory included).
    std::vector<std::string> Leftovers() const;

  private:
    TempDir m_root;
    std::string m_name;
    std::string m_base;
};

// The launcher's settings with its fixed waits shortened: the same download attempts with pauses of 10
// and 20 ms between them instead of seconds.
UpdateRunSettings QuickRunSettings();

// A manifest whose list holds `lines`, CRLF-separated as the server writes it.
std::string ManifestOf(const std::vector<std::string>& lines);
// The MD5 of `bytes` as 32 lowercase hexadecimal digits.
std::string Md5Text(const std::string& bytes);
// The SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
std::string Sha256Text(const std::string& bytes);
// `text` with its ASCII letters in upper case.
std::string UpperCase(std::string text);
// A zip archive (deflated) whose entries are the given name/content pairs, in order.
std::string ZipArchive(const std::vector<std::pair<std::string, std::string>>& entries);
// URLs on 127.0.0.1 at a port that refuses connections for as long as the object lives: the port is
// held bound without listening, so no other program can take it meanwhile.
class UnservedSite {
  public:
    UnservedSite();
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;

  private:
    RefusingPort m_port;
};
