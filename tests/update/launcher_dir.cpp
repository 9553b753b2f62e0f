/*
 * Sets up a launcher directory one level below a temporary root, lists what a run left in it, and
 * builds the manifests and digests that the tests feed in or compare with. Reads and writes go
 * through the root's helpers with the directory's name put in front, while listing starts from the
 * full path in m_base.
 */
#include "launcher_dir.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "crypto/release_crypto.h"
#include "update/install/file_refresh.h"
#include "util/md5_digest.h"
#include "util/paths.h"

namespace fs = std::filesystem;

// m_root is declared before the other members, so the temporary directory exists by the time this
// body creates the subdirectory.
LauncherDir::LauncherDir(const std::string& name) : m_name(name) {
    fs::create_directory(m_root.path() / fs::u8path(m_name));
    // The trailing separator is needed because Path joins by plain concatenation.
    m_base = m_root.Path(m_name) + kPathSeparator;
}

void LauncherDir::Write(const std::string& relative, const std::string& bytes) const {
    m_root.WriteFile(m_name + "/" + relative, bytes);
}

std::string LauncherDir::Read(const std::string& relative) const {
    return m_root.ReadFile(m_name + "/" + relative);
}

bool LauncherDir::Exists(const std::string& relative) const {
    return m_root.Exists(m_name + "/" + relative);
}

// A missing directory gives an empty list, as the iterator reports through `error` and the loop
// does not start; an error on the way ends the list early. Directory order is unspecified, so the
// result is sorted to let tests compare it with a fixed list.
std::vector<std::string> LauncherDir::FilesUnder(const std::string& relative) const {
    std::vector<std::string> files;
    std::error_code error;
    fs::path top = fs::u8path(m_base) / fs::u8path(relative);
    for (auto it = fs::recursive_directory_iterator(top, error); !error && it != fs::end(it);
         it.increment(error)) {
        if (!it->is_directory()) {
            files.push_back(
                fs::relative(it->path(), fs::u8path(m_base)).generic_u8string());  // "/" everywhere
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> LauncherDir::Leftovers() const {
    // The name must be longer than the suffix, so a component that consists of the suffix alone
    // does not count.
    auto isStaging = [](const fs::path& component) {
        const std::string name = component.string();
        const size_t suffix = std::strlen(kStagingSuffix);
        return name.size() > suffix && name.compare(name.size() - suffix, suffix, kStagingSuffix) == 0;
    };
    std::vector<std::string> left;
    for (const std::string& file : FilesUnder("")) {
        // The run log and the record of verified files are kept too, when the build has them.
        const bool kept = file == "data/main.htm" || file == "data/update.lock" ||
                          file == "data/last-run.log" || file == "data/verified.files";
        const fs::path path(file);
        const bool staging = std::any_of(path.begin(), path.end(), isStaging);
        // Under data/ a file counts unless it is one of the kept four; elsewhere it counts only if
        // a component of its path is a staging name.
        if ((file.rfind("data/", 0) == 0 && !kept) || staging) {
            left.push_back(file);
        }
    }
    return left;
}

UpdateRunSettings QuickRunSettings() {
    UpdateRunSettings settings;
    settings.retry.pauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)};
    return settings;
}

std::string ManifestOf(const std::vector<std::string>& lines) {
    std::string text = "<html><body>news</body></html>\r\n[HTML_END]\r\n[FILE_LIST_BEGIN]\r\n";
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text + "[FILE_LIST_END]\r\n";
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
        // High half first: the byte 0x3a gives "3" and then "a".
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

UnservedSite::UnservedSite() {
    // Port 0 means that none was obtained, and URLs built on it would not test a refused
    // connection.
    if (m_port.Port() == 0) {
        throw std::runtime_error("no free loopback port");
    }
}

std::string UnservedSite::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port.Port()) + path;
}

// The digest is taken of a file, so the bytes are written to a temporary one first. A failure
// marks the running test as failed but still returns.
std::string Sha256Text(const std::string& bytes) {
    TempDir dir;
    dir.WriteFile("bytes", bytes);
    std::string digest;
    EXPECT_TRUE(CreateReleaseCrypto()->DigestFileSha256(dir.Path("bytes"), digest));
    return digest;
}

std::string UpperCase(std::string text) {
    for (char& c : text) {
        // toupper is defined for unsigned char values and EOF, so a negative char has to be cast
        // first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}
