#include "app/win32/launcher_app.h"

#include <windows.h>
// after windows.h, which they build on
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/win32/launcher_dlg.h"
#include "platform/file_swap.h"
#include "platform/win32/library_search.h"
#include "platform/win32/path_text.h"

namespace {

// The arguments after the program name as the system's splitter gives them (quotes removed), as the
// launcher's byte strings: UTF-8 of the UTF-16 the system gave, which goes back to the system unchanged
// when the argument is handed on.
std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(PathTextFromUtf16(words[i]));
    }
    LocalFree(words);
    return args;
}

}  // namespace

bool CLauncherApp::InitInstance() {
    // The progress bar's window class; the launcher hosts no embedded controls beyond it.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    const std::vector<std::string> args = CommandLineArguments();
    g_strLaunchArg = FindLaunchArgument(args, "-/");
    g_bRepair = HasOption(args, kRepairOption, "-/");

    CLauncherDlg dialog;
    dialog.DoModal();
    return false;
}

CLauncherApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything loads a library: a wininet.dll or netapi32.dll beside the launcher is never the
    // one loaded.
    LoadLibrariesFromSystem32Only();
    theApp.InitInstance();
    // The worker may still be busy when the user closed the window early. ExitProcess stops it before
    // anything of the process is torn down, so it never meets a destroyed object; but not between the
    // two renames of a file in use, the launcher's own among them, which would leave neither file.
    const FileSwapHold swapsDone = HoldFileSwapsForExit();
    ExitProcess(0);
}
