// A private scratch directory for one fuzzing process: the targets hand their input to code that reads
// files by name, so every input goes through a file in here. Kept on a memory file system when there
// is one, since a fuzzer writes it many thousands of times a second.
#pragma once

#include <string>

class FuzzScratch {
  public:
    FuzzScratch();
    ~FuzzScratch();
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // The directory, with a trailing "/".
    const std::string& dir() const { return m_dir; }
    // Writes `bytes` to `name` in the directory and returns its path; aborts when it cannot.
    std::string Write(const std::string& name, const unsigned char* bytes, size_t size) const;
    // Removes everything in the directory, which must stay the only thing the target wrote to.
    void Empty() const;

  private:
    std::string m_dir;
};
