#include <type_traits>

#include "app/desktop_front_end.h"
#include "app/desktop_module.h"

// The module's one exported symbol (desktop_module.map hides everything else, its own copies of the
// core's helpers included, so that nothing of it can stand in for the executable's symbols or theirs
// for its).
extern "C" __attribute__((visibility("default"))) bool LorvaneRunDesktopFrontEnd(int (*worker)(LauncherWindow&)) {
    return RunDesktopFrontEnd(worker);
}

// The loader finds the entry by name and calls it as a DesktopModuleEntry.
static_assert(std::is_same_v<decltype(&LorvaneRunDesktopFrontEnd), DesktopModuleEntry>);
