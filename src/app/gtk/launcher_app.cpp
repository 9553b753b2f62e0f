/*
 * Runs the dialog, then copies the worker flag that DoModal settles, because the dialog is
 * destroyed on return.
 */
#include "app/gtk/launcher_app.h"

#include "app/program_name.h"
#include "platform/current_process.h"

CLauncherApp::CLauncherApp(CLauncherDlg::WorkerBody worker)
    : m_worker(worker), m_appName(ProgramDisplayName(ExecutablePath())) {}

bool CLauncherApp::InitInstance() {
    CLauncherDlg dlg(m_worker, m_appName);
    dlg.DoModal();
    m_workerLeftRunning = dlg.WorkerLeftRunning();
    return false;
}
