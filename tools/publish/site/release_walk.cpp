/*
 * Collects the regular files below a release directory and turns each unusable entry into a
 * refusal message instead of stopping. WalkRelease resolves the root and starts a Walker, whose
 * Directory and Entry call each other down the tree. They share the output lists and a stack of
 * canonical ancestor directories, which detects loops. A true result does not mean that nothing
 * was refused: the caller must look at `refusals` as well.
 */
#include "site/release_walk.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "site/launcher_rules.h"
#include "util/windows_names.h"

namespace fs = std::filesystem;

std::string NameRefusal(const std::string& name) {
    if (ContainsBlank(name)) {
        return "name contains white space, which ends a token in the manifest";
    }
    if (name.find('\\') != std::string::npos) {
        return "name contains a backslash, which the launcher takes for a directory separator";
    }
    return WindowsNameFaultText(FaultOfName(name));
}

bool IsAscii(const std::string& text) {
    // The bytes are read as unsigned because a signed char would make those from 0x80 up negative,
    // and the test would miss them.
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            return false;
        }
    }
    return true;
}

namespace {

// A time that cannot be read becomes 0 and does not refuse the file.
std::time_t ModifiedTime(const fs::path& path) {
    std::error_code error;
    fs::file_time_type written = fs::last_write_time(path, error);
    if (error) {
        return 0;
    }
    // file_clock has no portable conversion in C++17: shift by the two clocks' current difference.
    auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::system_clock::to_time_t(system);
}

// Compares whole components, so /rel2 is not within /rel although the text begins alike. A path is
// within itself. Both paths must already be canonical, since ".." and links are not resolved here.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    auto it = inner.begin();
    for (const fs::path& part : outer) {
        if (it == inner.end() || *it != part) {
            return false;
        }
        ++it;
    }
    return true;
}

class Walker {
  public:
    Walker(fs::path root, bool followSymlinks, std::vector<ReleaseFile>& files,
           std::vector<std::string>& refusals)
        : m_root(std::move(root)), m_follow(followSymlinks), m_files(files), m_refusals(refusals) {}

    void Directory(const fs::path& directory, const std::string& prefix, std::vector<fs::path>& ancestors) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        // Entries are gathered before any is visited, so a read error halfway refuses the whole
        // directory rather than listing part of it.
        for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(*it);
        }
        if (error) {
            Refuse(prefix.empty() ? "." : prefix, "cannot be read (" + error.message() + ")");
            return;
        }
        // Directory iteration has no set order; sorting makes the refusals come out in the same
        // order on each run.
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) {
                      return a.path().filename().string() < b.path().filename().string();
                  });
        for (const fs::directory_entry& entry : entries) {
            Entry(entry.path(), prefix, ancestors);
        }
    }

  private:
    void Entry(const fs::path& path, const std::string& prefix, std::vector<fs::path>& ancestors) {
        std::string name = path.filename().string();
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        // Checked before the type, so a directory with a refused name is not entered and gives one
        // message for its whole subtree.
        std::string refusal = NameRefusal(name);
        if (!refusal.empty()) {
            Refuse(relative, refusal);
            return;
        }
        std::error_code error;
        // Does not follow links, unlike fs::status, which would hide that the entry is one.
        fs::file_status status = fs::symlink_status(path, error);
        if (!error && fs::is_symlink(status)) {
            if (!m_follow) {
                Refuse(relative,
                       "is a symbolic link (--follow-symlinks follows links that stay inside the release "
                       "directory)");
                return;
            }
            fs::path target = fs::canonical(path, error);
            if (error) {
                Refuse(relative, "is a symbolic link that leads nowhere");
                return;
            }
            if (!IsWithin(target, m_root)) {
                Refuse(relative, "is a symbolic link that leads outside the release directory (" +
                                     target.string() + ")");
                return;
            }
            // From here on `status` describes the target, so a followed link is handled as the
            // directory or file it leads to. The check below serves this call and symlink_status
            // alike.
            status = fs::status(target, error);
        }
        if (error) {
            Refuse(relative, "cannot be read (" + error.message() + ")");
            return;
        }
        if (fs::is_directory(status)) {
            fs::path canonical = fs::canonical(path, error);
            if (error) {
                Refuse(relative, "cannot be read (" + error.message() + ")");
                return;
            }
            // With a/b/up linking to a, the stack holds the root, a and a/b when `up` is reached,
            // so the link is refused instead of recursing forever. A link to a directory outside
            // this chain passes, and its files are listed under the link's path too.
            if (std::find(ancestors.begin(), ancestors.end(), canonical) != ancestors.end()) {
                Refuse(relative, "is a symbolic link into one of its own parent directories");
                return;
            }
            ancestors.push_back(canonical);
            // Passes the path as walked, not the canonical one, so that names below a link keep
            // the link's name. The pop must follow, or later siblings would be checked against
            // this directory.
            Directory(path, relative, ancestors);
            ancestors.pop_back();
            return;
        }
        if (!fs::is_regular_file(status)) {
            Refuse(relative, "is not a regular file");
            return;
        }
        ReleaseFile file;
        file.relative = relative;
        file.source = path.string();
        file.size = fs::file_size(path, error);
        if (error) {
            Refuse(relative, "cannot be read (" + error.message() + ")");
            return;
        }
        file.modified = ModifiedTime(path);
        file.permissions = static_cast<unsigned>(status.permissions()) & 0777;
        m_files.push_back(std::move(file));
    }

    void Refuse(const std::string& relative, const std::string& why) {
        m_refusals.push_back(relative + ": " + why);
    }

    fs::path m_root;
    bool m_follow;
    std::vector<ReleaseFile>& m_files;
    std::vector<std::string>& m_refusals;
};

}  // namespace

bool WalkRelease(const std::string& releaseDir, bool followSymlinks, std::vector<ReleaseFile>& files,
                 std::vector<std::string>& refusals) {
    std::error_code error;
    fs::path root = fs::canonical(releaseDir, error);
    if (error || !fs::is_directory(root, error)) {
        refusals.push_back(releaseDir + ": not a readable directory");
        return false;
    }
    // The root is on the stack from the start, so a link back to it is refused too.
    std::vector<fs::path> ancestors{root};
    Walker(root, followSymlinks, files, refusals).Directory(root, "", ancestors);
    // The walk's order is not yet the order of full paths: it visits directory "a" before "a.txt",
    // but "a.txt" sorts before "a/x" because '.' is less than '/'.
    std::sort(files.begin(), files.end(),
              [](const ReleaseFile& a, const ReleaseFile& b) { return a.relative < b.relative; });
    return true;
}
