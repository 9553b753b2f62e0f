// The portable rules behind paths.h. The platform's choices are passed in, so that both the
// drive-colon form with backslashes and the root form with slashes can be exercised on any host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/code_page.h"

struct PathStyle {
    char separator;         // the native separator; on input '/' and '\\' both count as one
    bool driveColon;        // absolute paths carry ':' after their first character, not a leading separator
    LeadByteRule leadByte;  // every search steps over double-byte characters by this rule
};

// The running system's style.
PathStyle NativePathStyle();

// `path` up to and including its last separator; empty when it has none.
std::string DirectoryOf(const std::string& path, const PathStyle& style);

// Whether a path component names the parent directory: "..", or a name that Windows turns into it
// by dropping trailing dots and spaces ("...", ".. ").
bool IsParentReference(std::string_view component);

// The directories to create so that a file can be written at `path`, outermost first, each the prefix
// of the normalised path that ends at one of its separators. Normalising turns both separators into
// the native one and then halves runs of them (a run of n keeps n - n/2). 0 for an absolute path,
// 1 for a relative one, which yields no levels.
int DirectoryLevels(std::string path, const PathStyle& style, std::vector<std::string>& levels);
