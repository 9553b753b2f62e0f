// Start-up on Linux and other POSIX systems.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/console/console_front_end.h"
#include "app/desktop_front_end.h"
#include "app/display_presence.h"
#include "app/run_sequence_settings.h"
#include "update/run_sequence.h"

namespace {

enum class FrontEnd { kConsole, kDesktop };

// The desktop window needs a display; without one the console front end runs the same sequence.
FrontEnd ChooseFrontEnd() {
    return DisplayIsPresent() ? FrontEnd::kDesktop : FrontEnd::kConsole;
}

// The window's worker thread: the sequence with this build's settings.
int DesktopWorker(LauncherWindow& window) {
    return WorkerMain(window, BuildRunSequenceSettings());
}

}  // namespace

int main(int argc, char** argv) {
    // On POSIX only "-" begins an option: "/" begins an absolute path, the usual launch argument.
    const std::vector<std::string> args(argv + 1, argv + argc);
    g_strLaunchArg = FindLaunchArgument(args, "-");
    g_bRepair = HasOption(args, kRepairOption, "-");

    // The one dispatch point between the front ends. A display that is named but cannot be opened
    // leaves the run to the console.
    if (ChooseFrontEnd() == FrontEnd::kDesktop && RunDesktopFrontEnd(DesktopWorker)) {
        return 0;
    }
    return RunConsoleFrontEnd();
}
