/*
 * Makes a uniquely named directory on construction, puts input files in it through Write, clears
 * it between inputs through Empty, and deletes it with the object.
 */
#include "fuzz_scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

FuzzScratch::FuzzScratch() {
    std::error_code error;
    const char* base = fs::is_directory("/dev/shm", error) ? "/dev/shm" : nullptr;
    std::string pattern =
        (base ? std::string(base) : fs::temp_directory_path().string()) + "/lorvane-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_dir = std::string(name.data()) + "/";
}

FuzzScratch::~FuzzScratch() {
    std::error_code error;
    fs::remove_all(m_dir, error);
}

std::string FuzzScratch::Write(const std::string& name, const unsigned char* bytes, size_t size) const {
    const std::string path = m_dir + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // fwrite returns 0 for a zero size, so an empty input skips it; fclose is checked because
    // buffered bytes may fail only when flushed.
    if (file == nullptr || (size > 0 && std::fwrite(bytes, size, 1, file) != 1) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

void FuzzScratch::Empty() const {
    std::error_code error;
    // Only the entries go; the directory itself stays for the next Write.
    for (const auto& entry : fs::directory_iterator(m_dir, error)) {
        // An extracted file may have been left read-only; in a writable directory that stops nothing.
        fs::remove_all(entry.path(), error);
    }
}
