#include "support/file_size_limit.h"

#include <sys/resource.h>

#include <csignal>

// A write past the limit raises SIGXFSZ, which would end the test program; ignored, the write fails
// with EFBIG instead.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
        return;
    }
    std::signal(SIGXFSZ, SIG_IGN);
    m_saved = saved.rlim_cur;
    m_savedMaximum = saved.rlim_max;
    const rlimit limit{static_cast<rlim_t>(bytes), saved.rlim_max};
    m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    Lift();
}

void FileSizeLimit::Lift() {
    if (m_active) {
        const rlimit saved{static_cast<rlim_t>(m_saved), static_cast<rlim_t>(m_savedMaximum)};
        setrlimit(RLIMIT_FSIZE, &saved);
        m_active = false;
    }
}
