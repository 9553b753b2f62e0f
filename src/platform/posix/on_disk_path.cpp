#include "platform/on_disk_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// The canonical absolute path of an existing `path`; false when it cannot be resolved.
bool RealPath(const std::string& path, std::string& real) {
    std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
    if (!resolved) {
        return false;
    }
    real = resolved.get();
    return true;
}

std::vector<std::string> ComponentsOf(const std::string& relative) {
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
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

// `real` relative to `base` when it lies inside it ("" for `base` itself); false when outside.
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

bool ResolveBelow(const std::string& baseDir, const std::string& relative, std::string& onDisk) {
    std::string base;
    if (!RealPath(baseDir, base)) {
        return false;
    }
    const std::vector<std::string> components = ComponentsOf(relative);
    if (components.empty()) {
        return false;
    }
    for (const std::string& component : components) {
        if (component == "..") {
            return false;
        }
    }

    std::string current = base;
    std::string resolved;  // `current` relative to `base`, with a trailing "/" unless empty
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
        std::string real;
        if (!RealPath(next, real) || stat(real.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            !RelativeInside(real, base, resolved)) {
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
