// Progress of a site build: a one-line bar redrawn on a terminal, nothing anywhere else.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class BuildProgress {
  public:
    virtual ~BuildProgress() = default;
    // Called before each file and once more with done == total when every file is written.
    virtual void Update(size_t filesDone, size_t filesTotal, uint64_t bytesDone, uint64_t bytesTotal) = 0;
};

class TerminalProgressBar : public BuildProgress {
  public:
    explicit TerminalProgressBar(std::FILE* stream);
    ~TerminalProgressBar() override;
    void Update(size_t filesDone, size_t filesTotal, uint64_t bytesDone, uint64_t bytesTotal) override;

  private:
    std::FILE* m_stream;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw;
};

// "1.5 MB", "12 KB", "300 B".
std::string FormatBytes(uint64_t bytes);
