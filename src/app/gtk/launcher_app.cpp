#include "app/gtk/launcher_app.h"

#include <utility>

#include "app/command_line.h"
#include "app/program_name.h"
#include "platform/current_process.h"

CLauncherApp::CLauncherApp(std::vector<std::string> args, CLauncherDlg::WorkerBody worker)
    : m_args(std::move(args)), m_worker(worker), m_appName(ProgramDisplayName(ExecutablePath())) {}

bool CLauncherApp::InitInstance() {
    g_strLaunchArg = FindLaunchArgument(m_args, "-");

    CLauncherDlg dlg(m_worker, m_appName);
    dlg.DoModal();
    m_workerLeftRunning = dlg.WorkerLeftRunning();
    return false;
}
