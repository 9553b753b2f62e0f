#include "launcher_dir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "util/md5_digest.h"
#include "util/paths.h"

namespace fs = std::filesystem;

LauncherDir::LauncherDir() {
    fs::create_directory(m_root.path() / "launcher");
    m_base = m_root.Path("launcher") + kPathSeparator;
}

void LauncherDir::Write(const std::string& relative, const std::string& bytes) const {
    m_root.WriteFile("launcher/" + relative, bytes);
}

std::string LauncherDir::Read(const std::string& relative) const {
    return m_root.ReadFile("launcher/" + relative);
}

bool LauncherDir::Exists(const std::string& relative) const {
    return m_root.Exists("launcher/" + relative);
}

std::vector<std::string> LauncherDir::FilesUnder(const std::string& relative) const {
    std::vector<std::string> files;
    std::error_code error;
    fs::path top = fs::path(m_base) / relative;
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (!it->is_directory()) {
            files.push_back(fs::relative(it->path(), m_base).generic_string());  // "/" on every system
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string Md5Text(const std::string& bytes) {
    CMd5Digest digest;
    CMd5Digest::Context context;
    unsigned char sum[16];
    digest.Begin(context);
    digest.Add(context, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    digest.Finish(context, sum);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : sum) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}
