// The application object of the desktop front end: start-up on the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "app/gtk/launcher_dlg.h"

class CLauncherApp {
  public:
    // `args` excludes the program name; `worker` is the body of the worker thread.
    CLauncherApp(std::vector<std::string> args, CLauncherDlg::WorkerBody worker);

    // Stores the launch argument, then runs the progress window until it has gone. Always false:
    // no message loop of the application's own follows, the program ends.
    bool InitInstance();
    // The user ended the run while the worker was still at work (see CLauncherDlg).
    bool WorkerLeftRunning() const { return m_workerLeftRunning; }

  private:
    std::vector<std::string> m_args;
    CLauncherDlg::WorkerBody m_worker;
    std::string m_appName;  // the executable's file name without its extension
    bool m_workerLeftRunning = false;
};
