#include "util/paths.h"

#include <utility>

#include "platform/current_process.h"
#include "platform/directories.h"
#include "util/path_rules.h"

std::string GetModuleDir() {
    return DirectoryOf(ExecutablePath(), NativePathStyle());
}

std::string EnterModuleDir() {
    std::string directory = GetModuleDir();
    // Nobody can act on a failure here: every later file operation fails in its own way instead. An
    // empty directory (not found) leaves the current one as it is, and the run refuses to use it.
    if (!directory.empty()) {
        ChangeCurrentDirectory(directory);
    }
    return directory;
}

int EnsureDirectories(std::string path) {
    std::vector<std::string> levels;
    int result = DirectoryLevels(std::move(path), NativePathStyle(), levels);
    // A level that exists or cannot be made does not stop the deeper ones; the caller's write that
    // follows reports the real failure.
    for (const std::string& level : levels) {
        MakeDirectory(level);
    }
    return result;
}
