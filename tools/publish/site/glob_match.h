// The --zip patterns: "*" matches any run of characters except "/", "**" any run including "/", "?"
// one character except "/". A pattern without "/" is matched against the file's base name, one with "/"
// against its whole '/'-separated path below the release directory.
#pragma once

#include <string>

bool GlobMatches(const std::string& pattern, const std::string& relativePath);
