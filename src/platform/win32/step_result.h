// What a failed file call's error means for a step of the install (install_steps.h) on Windows.
#pragma once

#include <windows.h>

#include "platform/install_steps.h"

// A scanner's or indexer's handle shows as a sharing violation, or as access denied while a deleted
// name is still pending or a program's image is mapped: each goes away when the other side lets go.
StepResult ResultOfFileError(DWORD error);
