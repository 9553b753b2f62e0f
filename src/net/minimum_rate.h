// The slowest a download may be: it is given up when less than a minimum number of bytes arrived
// in the last window of time (1 KiB in 30 seconds for the launcher). A slow link that keeps
// delivering still finishes a large file; a server that trickles or goes silent does not hold the
// run. Used by the transfer's read loop, on the worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

class MinimumRate {
  public:
    using Clock = std::chrono::steady_clock;

    MinimumRate(std::chrono::milliseconds window, uint64_t minimumBytes, Clock::time_point start);

    // Counts `bytes` more arriving at `now`; false once the last whole window held fewer than the
    // minimum. The window is measured from samples taken a thirty-second part of it apart, so it is
    // never shorter than asked and at most that part longer.
    bool Record(uint64_t bytes, Clock::time_point now);

  private:
    struct Sample {
        Clock::time_point time;
        uint64_t total;  // bytes counted up to then
    };

    std::chrono::milliseconds m_window;
    uint64_t m_minimum;
    uint64_t m_total = 0;
    std::deque<Sample> m_samples;  // oldest first; the first one is at or before the window's start
};
