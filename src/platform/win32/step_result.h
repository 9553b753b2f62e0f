// What a failed file call's error means for a step of the install (install_steps.h) on Windows.
#pragma once

#include <windows.h>

#include <string>

#include "platform/install_steps.h"

// Busy for a sharing or lock violation: someone else's handle, which goes when they let go. Access
// denied is busy only while someone holds the file at `path` (the file the call was about) in a way
// that goes: when its name is still pending delete (deleted while a handle was open, a scanner's; Windows
// 7 and 8.1, and FAT, exFAT and network shares on every version, keep the name until the last handle
// closes) or when a handle denies delete sharing. Otherwise access denied is a refusal for good (the
// permissions of the file or of its directory, a read-only file), and so is every other error.
StepResult ResultOfFileError(DWORD error, const std::string& path);

// `result` of a step on the new file (the verified download, the staging file): busy becomes
// kNewFileBusy.
StepResult AsNewFile(StepResult result);

// How the system answers about the file at `path` when its handle asks to delete it: what
// ResultOfFileError decides access denied from.
enum class DeleteProbe {
    kOpens,          // nobody stops a delete (access denied came from somewhere else)
    kSharingDenied,  // someone's handle denies delete sharing
    kPendingDelete,  // the name is going once the last handle closes
    kRefused,        // the permissions refuse it
    kNoFile,         // no file at the name (any more)
};
DeleteProbe ProbeDelete(const std::string& path);

// The decision on access denied from the probe: busy for kSharingDenied and kPendingDelete.
StepResult ResultOfAccessDenied(DeleteProbe probe);
