// Putting a new file in place of one the system will not let a rename replace (Windows: a running
// program, the launcher itself, a loaded library): the old file is renamed aside, then the new one
// renamed in. Between the two renames nothing stands at the file's name; a process that ended there
// would leave no file, and for the launcher itself no launcher that could ever put it back. So the
// swap runs whole or not at all as far as this process can tell: the end of the process waits for a
// swap under way (HoldFileSwapsForExit) and no swap begins after it. Only a kill from outside
// (Task Manager, a shutdown) can still land between the two renames; the next run of the launcher then
// moves the old file back (SettleMovedAside), which cannot help the launcher itself.
#pragma once

#include <mutex>

#include "platform/install_steps.h"

// The three renames of a swap, each on a handle opened before the first of them, so that no handle
// opened in between can make the second fail.
class SwapSteps {
  public:
    virtual ~SwapSteps() = default;
    virtual StepResult MoveAside() = 0;  // the old file to its name + kMovedAsideSuffix
    virtual StepResult MoveIn() = 0;     // the new file to the old file's name
    virtual StepResult MoveBack() = 0;   // the old file back to its name, after a failed move-in
};

// Moves the old file aside and the new one in; when the move-in fails, the old file back. The answer
// is that of the step that failed (MoveAside's or MoveIn's), or done. Waited for by the end of the
// process; waits itself, for good, once the end has begun.
StepResult SwapThroughSteps(SwapSteps& steps);

// Held while the process ends: taken once every swap under way is whole, and keeps any other from
// beginning. The front end takes it and ends the process without releasing it.
using FileSwapHold = std::unique_lock<std::mutex>;
[[nodiscard]] FileSwapHold HoldFileSwapsForExit();
