// The desktop front end as a module of its own, loaded at run time from the executable's directory
// only when there is a display, so that a console run never loads the toolkit and its libraries.
#pragma once

class LauncherWindow;

// The one symbol the module exports: RunDesktopFrontEnd (desktop_front_end.h) with C linkage.
inline constexpr char kDesktopModuleEntry[] = "LorvaneRunDesktopFrontEnd";
using DesktopModuleEntry = bool (*)(int (*worker)(LauncherWindow&));
