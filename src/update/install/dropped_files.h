// Removes what a release dropped. The manifest names, in removal lines (kRemovalDirective <digest>
// <path>, comment lines to a launcher without this module), every path that an earlier release
// published and this one does not, once per digest it was published with.
// Runs on the worker thread, once per run after the walk, while the run holds the update lock.
#pragma once

#include <string>

class CMd5Digest;
class CTextFileBuffer;

// Reads the list of the accepted manifest in `manifest` once more, from its start, and removes the file of
// every removal line below `baseDir` (the launcher's directory with its trailing separator), but only when
//  - its path is confined as an entry's path is, names none of the launcher's own files
//    (IsLauncherOwnedPath), and no part of it on the disk is a link;
//  - its digest is one that the lines give for that path: a file the user changed or made stays;
//  - it is not the file of a current entry under another name (a rename that changed only letter case,
//    on a file system that ignores case).
// A directory that such a removal leaves empty goes too, and so on upwards. Reports nothing: what
// cannot be removed now is tried again on the next run.
void RemoveDroppedFiles(const std::string& baseDir, CTextFileBuffer& manifest, CMd5Digest& digest);
