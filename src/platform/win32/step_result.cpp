#include "platform/win32/step_result.h"

StepResult ResultOfFileError(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED:
            return StepResult::kBusy;
        default:
            return StepResult::kFailed;
    }
}
