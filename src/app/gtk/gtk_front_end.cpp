#include <gtk/gtk.h>
#include <unistd.h>

#include "app/desktop_front_end.h"
#include "app/gtk/launcher_app.h"
#include "app/gtk/window_resources.h"
#include "app/program_name.h"
#include "platform/current_process.h"

bool RunDesktopFrontEnd(int (*worker)(LauncherWindow&)) {
    // GTK is not given the command line: every argument belongs to the launcher, and one that GTK
    // would take for itself (a "--display" value, say) could otherwise not be handed on.
    g_set_prgname(ProgramDisplayName(ExecutablePath()).c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return false;
    }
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
