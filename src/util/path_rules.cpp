#include "util/path_rules.h"

#include "platform/directories.h"

PathStyle NativePathStyle() {
    // The launcher's paths are UTF-8 on every platform (Windows converts them at each system call).
    return PathStyle{kPathSeparator, kDriveColonPaths, IsNeverLeadByte};
}

bool IsParentReference(std::string_view component) {
    // Asked of every component of every entry: most are over at the first byte.
    return component.size() >= 2 && component[0] == '.' && component[1] == '.' &&
           component.find_first_not_of(". ") == std::string_view::npos;
}

std::string DirectoryOf(const std::string& path, const PathStyle& style) {
    int last = ReverseFindChar(path, style.separator, style.leadByte);
    if (last < 0) {
        return std::string();
    }
    return path.substr(0, static_cast<size_t>(last) + 1);
}

int DirectoryLevels(std::string path, const PathStyle& style, std::vector<std::string>& levels) {
    levels.clear();
    const std::string native(1, style.separator);
    const std::string foreign(1, style.separator == '/' ? '\\' : '/');
    // Must come before the halving, so that a mixed pair such as "/\" becomes two native
    // separators and collapses too.
    ReplaceAll(path, foreign, native, style.leadByte);
    ReplaceAll(path, native + native, native, style.leadByte);

    size_t from = 0;
    if (style.driveColon) {
        int colon = FindChar(path, ':', style.leadByte);
        // A colon at index 0 has no drive before it and counts as relative, like a missing one.
        if (colon <= 0) {
            return 1;
        }
        from = static_cast<size_t>(colon) + 1;
    } else if (path.empty() || path[0] != style.separator) {
        return 1;
    }

    // The first level is the root itself ("/" or "C:\"); creating it fails harmlessly.
    for (int i = FindChar(path, style.separator, style.leadByte, from); i >= 0;
         i = FindChar(path, style.separator, style.leadByte, from)) {
        // "/a/b.txt" yields "/" and then "/a/"; "b.txt" has no separator after it and yields none.
        levels.push_back(path.substr(0, static_cast<size_t>(i) + 1));
        from = static_cast<size_t>(i) + 1;
    }
    return 0;
}
