#include <gtk/gtk.h>
#include <unistd.h>

#include "app/desktop_front_end.h"
#include "app/gtk/launcher_app.h"
#include "app/gtk/window_resources.h"
#include "app/program_name.h"
#include "platform/current_process.h"

namespace {

// GDK's OpenGL switch, read once when it opens the display.
const char kGdkGlSwitch[] = "GDK_GL";

// Opens the display. The windows draw nothing with OpenGL, yet on X11 GDK would load the system's GL
// driver (behind a software renderer, a compiler library of over 100 MB) only to pick visuals:
// about half the time to the splash. So the probe is switched off for this process, unless the user
// set the switch. It is taken back at once, still on the only thread, as the environment is handed
// on to the main program.
bool OpenDisplayWithoutGl() {
    const bool userSetting = g_getenv(kGdkGlSwitch) != nullptr;
    if (!userSetting) {
        g_setenv(kGdkGlSwitch, "disable", TRUE);
    }
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (!userSetting) {
        g_unsetenv(kGdkGlSwitch);
    }
    return opened;
}

}  // namespace

bool RunDesktopFrontEnd(int (*worker)(LauncherWindow&)) {
    // GTK is not given the command line: every argument belongs to the launcher, and one that GTK
    // would take for itself (a "--display" value, say) could otherwise not be handed on.
    g_set_prgname(ProgramDisplayName(ExecutablePath()).c_str());
    if (!OpenDisplayWithoutGl()) {
        return false;
    }
    // The first font map starts reading the font configuration on a thread of its own, and the
    // first text drawn waits for it. Asked for now, that reading overlaps the theme's loading and
    // the window's making instead of following them.
    pango_cairo_font_map_get_default();
    InstallWindowStyles();

    CLauncherApp app(worker);
    app.InitInstance();
    if (app.WorkerLeftRunning()) {
        // The run is over but the worker is not. The process ends now, as the window's end ends it;
        // a normal exit would destroy static objects the worker may still be using. Nothing is
        // left to flush (the launcher writes no output), and flushing could wait on a stream lock
        // the worker holds.
        _exit(0);
    }
    return true;
}
