#include <dlfcn.h>

#include <string>

#include "app/desktop_front_end.h"
#include "app/desktop_module.h"
#include "util/paths.h"

// The window's module (LORVANE_DESKTOP_MODULE, its file name) is taken from the executable's own
// directory only, never from the current directory or a search path. Missing or unloadable (its
// toolkit not installed, say), it is treated as a display that cannot be opened: the console runs.
bool RunDesktopFrontEnd(int (*worker)(LauncherWindow&)) {
    const std::string directory = GetModuleDir();
    if (directory.empty()) {
        return false;
    }
    // Lazy binding, as for the libraries linked at start: resolving all of the toolkit's symbols
    // up front would lengthen the wait for the splash. The module is never unloaded: the toolkit
    // leaves threads and handlers behind, even when it could not open the display.
    void* module = dlopen((directory + LORVANE_DESKTOP_MODULE).c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) {
        return false;
    }
    auto entry = reinterpret_cast<DesktopModuleEntry>(dlsym(module, kDesktopModuleEntry));
    return entry != nullptr && entry(worker);
}
