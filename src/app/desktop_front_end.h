// The desktop front end on POSIX systems: the progress window on the display (GTK 3). A build
// without it (LORVANE_BUILD_GUI off) links a stand-in that never opens a window.
#pragma once

class LauncherWindow;

// Runs the progress window on the calling thread, which becomes the user-interface thread, with
// `worker` as the worker thread's body (in the launcher, WorkerMain with the settings it builds once
// the launch argument has been stored). Returns false at once, having shown nothing, when no display
// can be opened; otherwise true once the window has closed. When the user closed the window before the worker
// finished, the process ends in here.
bool RunDesktopFrontEnd(int (*worker)(LauncherWindow&));
