// The removal lines of a release: what the launcher removes because this release no longer has it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "site/publish_history.h"

// One removal line (kRemovalDirective <digest> <path>) for every digest that `history` ever published at a
// path that `currentPaths` (the release's '/'-separated paths) does not hold, sorted by path and
// digest, the path in the manifest's backslash form. A path that differs from a current one only in
// letter case is listed too: where letter case counts it is another file, and a launcher on a file
// system that ignores case finds the current file there and keeps it. False, with one message per
// line in `errors`, when a line would be longer than a launcher reads.
bool ComposeRemovalLines(const PublishHistory& history, const std::set<std::string>& currentPaths,
                         std::vector<std::string>& lines, std::vector<std::string>& errors);
