// The worker thread's whole life: enter the launcher's directory, update, launch, close the window.
#pragma once

class LauncherWindow;

// The thread body; always returns 0.
int WorkerMain(LauncherWindow& window);
// 0 when the main program was started, 1 when it was not found (after the message was shown).
int LaunchMainProgram(LauncherWindow& window);
