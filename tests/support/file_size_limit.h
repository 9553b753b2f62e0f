// A limit on the size of the files this process writes, while the object lives: a write that would
// pass it fails as on a full disk, after as many bytes as fit. Only where the system has such a limit
// (POSIX RLIMIT_FSIZE); elsewhere Active() is false and the test that needs it skips.
#pragma once

#include <cstdint>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t bytes);
    // Restores the limit that was in force before, if Lift has not.
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Active() const { return m_active; }
    void Lift();

  private:
    bool m_active = false;
    std::uint64_t m_saved = 0;
    std::uint64_t m_savedMaximum = 0;
};
