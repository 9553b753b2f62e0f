/*
 * Refuses manifest paths that have a root, a drive or a parent step, and rewrites separators for
 * the running platform; the check takes both slashes as separators everywhere.
 */
#include "update/manifest_path.h"

#include "util/code_page.h"
#include "util/path_rules.h"
#include "util/paths.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

bool IsConfinedRelativePath(const std::string& path) {
    if (path.empty() || IsSeparator(path[0])) {
        return false;
    }
    if (path.size() >= 2 && path[1] == ':') {
        return false;
    }
    size_t start = 0;
    // The bound includes path.size(), so an empty last part is examined too: "a/" gives "a", then
    // "", and start becomes 3.
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        if (IsParentReference(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string ToNativeSeparators(std::string path) {
    const std::string native(1, kPathSeparator);
    const std::string foreign(1, kPathSeparator == '/' ? '\\' : '/');
    ReplaceAll(path, foreign, native, SystemLeadByteRule());
    return path;
}
