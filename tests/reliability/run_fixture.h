// The update run in this process against a loopback server, for the reliability tests: a launcher
// directory inside a temporary tree and a recording window. Tests of a stalling server give the run
// a client whose time-outs are short (UseShortTimeouts), so that it gives up within seconds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"

// The bound of every time-out with UseShortTimeouts.
constexpr uint32_t kShortTimeoutMs = 2000;

// A manifest whose list holds `lines`, CRLF-separated as the server writes it.
std::string ManifestOf(const std::vector<std::string>& lines);

// Every file under `top`, as relative path -> MD5 of its bytes; directories as path -> "dir".
std::map<std::string, std::string> TreeOf(const std::string& top);

class RunFixture : public ::testing::Test {
  protected:
    // Failed downloads are tried again after pauses of milliseconds rather than seconds.
    RunFixture();

    // Every later run gives a stalled server up after kShortTimeoutMs; a busy machine may make a
    // server that is only slow look stalled too, so only tests whose outcome stays the same use it.
    void UseShortTimeouts();

    // Serves `body` at `path` and returns its URL.
    std::string Serve(const std::string& path, const std::string& body);
    std::string Serve(const std::string& path, const LoopbackServer::Route& route);
    // An entry line whose expected file is `content`, downloaded from `path` (served by the caller).
    std::string EntryFor(const std::string& content, const std::string& relative,
                         const std::string& path) const;

    // Serves `manifest` as the update server's answer and runs the update to its end.
    void RunWith(const std::string& manifest);
    void RunWith(const LoopbackServer::Route& manifest);
    // Runs the update against the answer already served.
    void RunServed();

    int Requested(const std::string& path) const;
    // Files under the launcher's directory that the run leaves besides the application's own files:
    // anything under data/ other than the saved manifest and the lock file, and staging files.
    std::vector<std::string> Leftovers() const;

    LauncherDir launcher;
    LoopbackServer server;
    RecordingWindow window;
    UpdateRunSettings settings;
};
