/*
 * Refuses a path by its spelling first, so that only a confined name reaches the disk lookup.
 */
#include "update/install/entry_target.h"

#include "platform/on_disk_path.h"
#include "update/state/launcher_files.h"
#include "update/manifest/manifest_path.h"

bool MayNameTarget(const std::string& relative) {
    return IsConfinedRelativePath(relative) && !IsLauncherOwnedPath(relative);
}

bool MayWriteTarget(const OnDiskDirectory& directory, const std::string& relative) {
    if (!MayNameTarget(relative)) {
        return false;
    }
    std::string onDisk;
    // Through a link onDisk can differ from relative, so ownership is asked again.
    return directory.ResolveBelow(ToNativeSeparators(relative), onDisk) && !IsLauncherOwnedPath(onDisk);
}
