// The one owner of a temporary file: removes it when the owner goes, on every path (tried again for a
// moment while someone else, a scanner, holds it).
#pragma once

#include <string>
#include <utility>

#include "platform/busy_retry.h"

class TemporaryFile {
  public:
    explicit TemporaryFile(std::string path) : m_path(std::move(path)) {}
    ~TemporaryFile() {
        if (!m_path.empty()) {
            RemoveTemporaryFile(m_path);
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};
