#include "platform/on_disk_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// The canonical absolute path of an existing `path`; empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
    return resolved ? std::string(resolved.get()) : std::string();
}

std::vector<std::string> ComponentsOf(const std::string& relative) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        std::string component = relative.substr(start, end - start);
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

// `real` relative to `base` when it lies inside it ("" for `base` itself, otherwise with a trailing
// "/"); false when outside.
bool RelativeInside(const std::string& real, const std::string& base, std::string& relative) {
    if (real == base) {
        relative.clear();
        return true;
    }
    const std::string prefix = base.back() == '/' ? base : base + '/';
    if (real.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    relative = real.substr(prefix.size()) + '/';
    return true;
}

}  // namespace

OnDiskDirectory::OnDiskDirectory(const std::string& baseDir) : m_given(baseDir), m_base(RealPath(baseDir)) {}

bool OnDiskDirectory::ResolveBelow(const std::string& relative, std::string& onDisk) const {
    const std::vector<std::string> components = ComponentsOf(relative);
    if (m_base.empty() || components.empty()) {
        return false;
    }
    for (const std::string& component : components) {
        if (component == "..") {
            return false;
        }
    }

    std::string current = m_base;
    std::string resolved;  // `current` relative to the base
    size_t level = 0;
    for (; level + 1 < components.size(); ++level) {
        const std::string next = current + (current.back() == '/' ? "" : "/") + components[level];
        struct stat status;
        if (lstat(next.c_str(), &status) != 0) {
            if (errno == ENOENT) {
                break;  // this level and the ones below it are new: made inside `current`
            }
            return false;
        }
        if (S_ISDIR(status.st_mode)) {
            // A real directory in a resolved one: its path is already canonical.
            current = next;
            resolved += components[level] + '/';
            continue;
        }
        const std::string real = S_ISLNK(status.st_mode) ? RealPath(next) : std::string();
        if (real.empty() || stat(real.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            !RelativeInside(real, m_base, resolved)) {
            return false;
        }
        current = real;
    }
    onDisk = resolved;
    for (; level + 1 < components.size(); ++level) {
        onDisk += components[level] + '/';
    }
    onDisk += components.back();
    return true;
}
