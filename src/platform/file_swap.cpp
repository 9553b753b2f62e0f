#include "platform/file_swap.h"

namespace {

// Held for the whole of a swap, and by the end of the process.
std::mutex& SwapMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

StepResult SwapThroughSteps(SwapSteps& steps) {
    const std::lock_guard<std::mutex> whole(SwapMutex());
    const StepResult aside = steps.MoveAside();
    if (aside != StepResult::kDone) {
        return aside;  // nothing moved: the old file stands whole
    }
    const StepResult in = steps.MoveIn();
    if (in != StepResult::kDone) {
        steps.MoveBack();
    }
    return in;
}

FileSwapHold HoldFileSwapsForExit() {
    return FileSwapHold(SwapMutex());
}
