// A report handed from the worker thread to the user-interface thread without waiting: the newest
// replaces one not yet taken, so a window that draws slowly shows the latest state and the worker
// never waits for it. Any thread; shared by the two sides.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

template <typename Report>
class LatestReport {
  public:
    // Worker thread. True when nothing was waiting: the taker must be woken for this one (a
    // report that replaces a waiting one rides on the wake-up already sent).
    bool Put(Report report) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool wasEmpty = !m_waiting.has_value();
        m_waiting = std::move(report);
        return wasEmpty;
    }

    // User-interface thread. The report put since the last take, if any.
    std::optional<Report> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<Report> taken = std::move(m_waiting);
        m_waiting.reset();
        return taken;
    }

  private:
    std::mutex m_mutex;
    std::optional<Report> m_waiting;
};
