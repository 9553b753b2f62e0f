/*
 * Lets a line through when none was printed, a second has passed or the percentage rose ten
 * points: after 12, 21 waits and 22 prints.
 */
#include "app/console/progress_throttle.h"

namespace {

constexpr int64_t kPercentStep = 10;
constexpr std::chrono::seconds kTimeStep(1);

}  // namespace

bool ProgressThrottle::Take(int64_t percent, Clock::time_point now) {
    const bool due =
        !m_printed || now - m_time >= kTimeStep || (percent <= 100 && percent - m_percent >= kPercentStep);
    if (due) {
        m_printed = true;
        m_percent = percent;
        m_time = now;
    }
    return due;
}
