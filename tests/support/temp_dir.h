// A fresh temporary directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // `relative` under the directory, as a string. Paths here are UTF-8 on every system, as the
    // launcher's own are.
    std::string Path(const std::string& relative) const;

    // Writes `bytes` to `relative`, creating its directories.
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    // The whole file, or an empty string when it cannot be read.
    std::string ReadFile(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// Fixture form: every test gets its own directory in `dir`.
class TempDirTest : public ::testing::Test {
protected:
    TempDir dir;
};
