// The application object of the desktop front end: start-up on the user-interface thread.
#pragma once

#include <string>

#include "app/gtk/launcher_dlg.h"

class CLauncherApp {
  public:
    // `worker` is the body of the worker thread.
    explicit CLauncherApp(CLauncherDlg::WorkerBody worker);

    // Runs the progress window until it has gone. The launch argument was stored by start-up before
    // it chose this front end. Always false: no message loop of the application's own follows.
    bool InitInstance();
    // The user ended the run while the worker was still at work (see CLauncherDlg).
    bool WorkerLeftRunning() const { return m_workerLeftRunning; }

  private:
    CLauncherDlg::WorkerBody m_worker;
    std::string m_appName;  // the executable's file name without its extension
    bool m_workerLeftRunning = false;
};
