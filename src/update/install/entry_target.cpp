#include "update/install/entry_target.h"

#include "platform/on_disk_path.h"
#include "update/state/launcher_files.h"
#include "update/manifest/manifest_path.h"

bool MayWriteTarget(const OnDiskDirectory& directory, const std::string& relative) {
    if (!IsConfinedRelativePath(relative) || IsLauncherOwnedPath(relative)) {
        return false;
    }
    std::string onDisk;
    return directory.ResolveBelow(ToNativeSeparators(relative), onDisk) && !IsLauncherOwnedPath(onDisk);
}
