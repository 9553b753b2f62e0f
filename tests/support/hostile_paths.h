// Relative paths that outside input (a manifest line, an archive entry's name) may use to reach
// beyond the directory it is taken against: parent references in every spelling, absolute paths,
// network shares, device paths and drives. The manifest's rule and the archive entry rule must both
// refuse every one of them; each test adds the cases that only concern its own rule.
#pragma once

#include <string>
#include <vector>

// The spellings, each ending in `name` where it names a file. `root` is an absolute directory of the
// test's own tree, as the system spells it: the table also reaches the tree by its real path.
std::vector<std::string> HostilePaths(const std::string& root, const std::string& name);
