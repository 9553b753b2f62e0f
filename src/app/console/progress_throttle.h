// Which of a download's progress lines a console without a terminal prints: every line stays in the
// output for good, so a download of thousands of chunks must not leave thousands of lines. The first
// line of each file is printed, then one whenever the percentage has grown by 10 points or a second
// has passed since the last printed one; the console prints the file's last line itself.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressThrottle {
  public:
    using Clock = std::chrono::steady_clock;

    // A new file's download begins: its first line is printed.
    void Reset() { m_printed = false; }

    // Whether the line at `percent` is printed at `now`; a printed line is the one the next is
    // measured from. Past 100 % (a download without a length counts its bytes as percent), only the
    // second counts.
    bool Take(int64_t percent, Clock::time_point now);

  private:
    bool m_printed = false;
    int64_t m_percent = 0;
    Clock::time_point m_time;
};
