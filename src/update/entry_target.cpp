/*
 * Judges a manifest path by its spelling first, then by where it resolves on the disk.
 */
#include "update/entry_target.h"

#include "platform/on_disk_path.h"
#include "update/launcher_files.h"
#include "update/manifest_path.h"

bool MayWriteTarget(const OnDiskDirectory& directory, const std::string& relative) {
    if (!IsConfinedRelativePath(relative) || IsLauncherOwnedPath(relative)) {
        return false;
    }
    std::string onDisk;
    // The resolved name is checked too: a link can lead to a launcher file.
    return directory.ResolveBelow(ToNativeSeparators(relative), onDisk) && !IsLauncherOwnedPath(onDisk);
}
