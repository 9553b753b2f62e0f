// A limit on the size of the files this process writes, while the object lives: a write that would
// pass it fails as on a full disk, after as many bytes as fit. On POSIX the system's own limit
// (RLIMIT_FSIZE); on Windows, which has none, the program's calls of the system's file write are led
// through a stand-in that enforces it (see file_size_limit_win32.cpp for what it covers). Active() is
// false when the limit could not be set; the test that needs it then skips.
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
