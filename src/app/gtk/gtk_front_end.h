// The desktop front end on Linux (GTK 3).
#pragma once

class LauncherWindow;

// Runs start-up with the progress window on the calling thread, which becomes the user-interface
// thread, and `worker` as the worker thread's body (WorkerMain in the launcher). Returns false at
// once, having shown nothing, when no display can be opened; otherwise true once the window has
// closed. When the user closed the window before the worker finished, the process ends in here.
bool RunGtkFrontEnd(int argc, char** argv, int (*worker)(LauncherWindow&));
