#include "update/manifest/manifest_path.h"

#include "platform/manifest_text.h"
#include "util/code_page.h"
#include "util/path_rules.h"
#include "util/paths.h"
#include "util/windows_names.h"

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
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        if (IsParentReference(std::string_view(path).substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string ToNativeSeparators(std::string path) {
    const char foreign = kPathSeparator == '/' ? '\\' : '/';
    // Most names have nothing to replace, and every start asks for every entry.
    if (path.find(foreign) != std::string::npos) {
        ReplaceAll(path, std::string(1, foreign), std::string(1, kPathSeparator), IsNeverLeadByte);
    }
    return path;
}

bool LocalRelativePath(const std::string& manifestName, std::string& relativePath) {
    if (!IsConfinedRelativePath(manifestName)) {
        return false;
    }
    // Decoding makes no separator, dot or drive colon of a byte that was none; checking the result as
    // well keeps that a checked fact rather than a property of every code page.
    // A name the decoding left as it was (every ASCII name) was checked just above.
    std::string converted = ManifestNameToPath(manifestName);
    if ((converted != manifestName && !IsConfinedRelativePath(converted)) ||
        FaultOfPath(converted) != WindowsNameFault::kNone) {
        return false;
    }
    relativePath = std::move(converted);
    return true;
}
