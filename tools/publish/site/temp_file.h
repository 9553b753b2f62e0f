// A temporary file of the publishing tool with one owner: removed on every path unless it was renamed
// into place, so that a site never shows a half-written payload under its final name.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

class TempFile {
  public:
    explicit TempFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~TempFile() {
        if (!m_committed) {
            std::error_code ignored;
            std::filesystem::remove(m_path, ignored);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Replaces `target` in one step.
    bool CommitAs(const std::filesystem::path& target, std::string& error) {
        std::error_code failure;
        std::filesystem::rename(m_path, target, failure);
        if (failure) {
            error = "cannot rename " + m_path.string() + " to " + target.string() + ": " + failure.message();
            return false;
        }
        m_committed = true;
        return true;
    }

  private:
    std::filesystem::path m_path;
    bool m_committed = false;
};
