// The one check between a manifest entry's path and the disk: may the run write, replace or remove
// the file it names?
#pragma once

#include <string>

class OnDiskDirectory;

// The part of MayWriteTarget that reads only the name: `relative` stays inside the launcher's
// directory as spelled (IsConfinedRelativePath) and names none of the launcher's own files.
bool MayNameTarget(const std::string& relative);

// True when `relative` may be named (MayNameTarget) and stays inside the launcher's directory as it stands on the disk (every directory on its way, links and junctions followed, lies inside
// `directory`), and names none of the launcher's own files, also not through a link
// (IsLauncherOwnedPath). A link at the last name does not count against it: the install replaces the
// link and leaves what it leads to alone.
bool MayWriteTarget(const OnDiskDirectory& directory, const std::string& relative);
