#include "update/entry_target.h"

#include "platform/on_disk_path.h"
#include "update/launcher_files.h"
#include "update/manifest_path.h"

bool MayWriteTarget(const std::string& baseDir, const std::string& relative) {
    if (!IsConfinedRelativePath(relative) || IsLauncherOwnedPath(relative)) {
        return false;
    }
    std::string onDisk;
    return ResolveBelow(baseDir, ToNativeSeparators(relative), onDisk) && !IsLauncherOwnedPath(onDisk);
}
