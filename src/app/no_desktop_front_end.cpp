#include "app/desktop_front_end.h"

// Built without the desktop front end: there is never a window to open.
bool RunDesktopFrontEnd(int (*)(LauncherWindow&)) {
    return false;
}
