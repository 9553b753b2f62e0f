#include "net/minimum_rate.h"

MinimumRate::MinimumRate(std::chrono::milliseconds window, uint64_t minimumBytes, Clock::time_point start)
    : m_window(window), m_minimum(minimumBytes) {
    m_samples.push_back(Sample{start, 0});
}

bool MinimumRate::Record(uint64_t bytes, Clock::time_point now) {
    m_total += bytes;
    if (now - m_samples.back().time >= m_window / 30) {
        m_samples.push_back(Sample{now, m_total});
    }
    const Clock::time_point windowStart = now - m_window;
    if (m_samples.front().time > windowStart) {
        return true;  // not yet a whole window since the start
    }
    // The last sample at or before the window's start is the count the window is measured from.
    while (m_samples.size() > 1 && m_samples[1].time <= windowStart) {
        m_samples.pop_front();
    }
    return m_total - m_samples.front().total >= m_minimum;
}
