// Whether one path lies inside another, for the build's checks that its inputs and outputs stay apart.
#pragma once

#include <filesystem>

// True when `inner` is `outer` or lies below it. Both are compared component by component as given:
// pass canonical paths.
bool PathLiesWithin(const std::filesystem::path& inner, const std::filesystem::path& outer);
