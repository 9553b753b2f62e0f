/*
 * Creates a randomly named directory under the system's temporary one and resolves the relative
 * names given to the other methods against it. Construction and writing throw on failure, while
 * reading, existence checks and removal stay quiet.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "lorvane-test-" << std::hex << random() << random();
        fs::path candidate = fs::temp_directory_path() / name.str();
        std::error_code error;
        // create_directory returns true only when it made the directory itself. A name already
        // taken gives false, so two tests cannot share one, and the next attempt draws a new name.
        if (fs::create_directory(candidate, error)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

// Uses the overloads that take an error_code, since an exception leaving a destructor would end
// the test program.
TempDir::~TempDir() {
    std::error_code error;
    // Tests may leave read-only files behind; make the tree writable so that it can be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, error); !error && it != fs::end(it);
         it.increment(error)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(m_path, error);
}

// u8path reads the name as UTF-8 even where the system's narrow encoding is another. An absolute
// `relative` would replace m_path, so it must not be one.
std::string TempDir::Path(const std::string& relative) const { return (m_path / fs::u8path(relative)).u8string(); }

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
    fs::path target = m_path / fs::u8path(relative);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, because writing to such a stream fails.
    if (!out) {
        throw std::runtime_error("cannot write " + target.u8string());
    }
}

std::string TempDir::ReadFile(const std::string& relative) const {
    std::ifstream in(m_path / fs::u8path(relative), std::ios::binary);
    std::ostringstream content;
    // A file that did not open adds nothing, so it reads the same as an empty one; Exists tells
    // them apart.
    content << in.rdbuf();
    return content.str();
}

bool TempDir::Exists(const std::string& relative) const {
    std::error_code error;
    return fs::exists(m_path / fs::u8path(relative), error);
}
