// The update run in this process against a loopback server, for the reliability tests: a launcher
// directory inside a temporary tree and a recording window. Tests of a stalling server give the run
// a client whose time-outs are short for the stalling requests (UseShortTimeoutsFor), so that it
// gives up within seconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launcher_dir.h"
#include "recording_window.h"
#include "support/loopback_server.h"
#include "update/update_run.h"

// The bound of the shortened time-outs with UseShortTimeoutsFor.
constexpr uint32_t kShortTimeoutMs = 2000;
// The bound for an answer that goes silent for good: it ends in the time-out whatever the bound, which
// only sets how soon, so a busy machine cannot change its outcome.
constexpr uint32_t kStallTimeoutMs = 250;

// Every file under `top`, as relative path -> MD5 of its bytes; directories as path -> "dir", links
// (never followed) as "link to <target>", anything else (a FIFO, a device) as "special", never read.
std::map<std::string, std::string> TreeOf(const std::string& top);

// The most bytes the files under a directory held together, sampled every few milliseconds on a
// thread of its own while the object lives: the disk use a run reached.
class LargestDiskUse {
  public:
    explicit LargestDiskUse(std::string top);
    ~LargestDiskUse();
    LargestDiskUse(const LargestDiskUse&) = delete;
    LargestDiskUse& operator=(const LargestDiskUse&) = delete;

    // Stops the sampling (after one last sample) and returns the largest total seen.
    std::uint64_t Stop();

  private:
    void Sample();

    std::string m_top;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_largest{0};
    std::thread m_thread;
};

class RunFixture : public ::testing::Test {
  protected:
    // Failed downloads are tried again after pauses of milliseconds rather than seconds
    // (QuickRunSettings).
    RunFixture();

    // Every later run gives a stalled answer to a URL that contains `shortened` up after `bound_ms`;
    // every other request keeps the launcher's own time-outs. A busy machine may make an answer that
    // is only slow look stalled too, so only the requests whose outcome stays the same are shortened.
    void UseShortTimeoutsFor(const std::string& shortened, uint32_t bound_ms = kShortTimeoutMs);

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
    // What the runs left behind (LauncherDir::Leftovers).
    std::vector<std::string> Leftovers() const { return launcher.Leftovers(); }

    LauncherDir launcher;
    LoopbackServer server;
    RecordingWindow window;
    UpdateRunSettings settings;
};
