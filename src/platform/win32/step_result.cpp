#include "platform/win32/step_result.h"

#include "platform/win32/owned_handle.h"
#include "platform/win32/path_text.h"

namespace {

// `path` opened with `access`, every sharing mode allowed, the name itself (never what a link names),
// a directory included.
OwnedHandle OpenForProbe(const std::string& path, DWORD access) {
    return Opened(CreateFileW(Win32Path(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsNoFile(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsDeletePending(HANDLE file) {
    FILE_STANDARD_INFO standard{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
           standard.DeletePending;
}

}  // namespace

DeleteProbe ProbeDelete(const std::string& path) {
    // Some systems (Wine among them) still open a name pending delete; it says so then.
    if (const OwnedHandle file = OpenForProbe(path, DELETE)) {
        return IsDeletePending(file.get()) ? DeleteProbe::kPendingDelete : DeleteProbe::kOpens;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
        return DeleteProbe::kSharingDenied;
    }
    if (error != ERROR_ACCESS_DENIED) {
        return IsNoFile(error) ? DeleteProbe::kNoFile : DeleteProbe::kRefused;
    }
    // A name pending delete opens for nothing at all, not even its attributes (the system answers
    // STATUS_DELETE_PENDING, which reads as access denied); a file the permissions keep opens for that.
    const OwnedHandle attributes = OpenForProbe(path, FILE_READ_ATTRIBUTES);
    if (!attributes) {
        return GetLastError() == ERROR_ACCESS_DENIED ? DeleteProbe::kPendingDelete : DeleteProbe::kRefused;
    }
    return IsDeletePending(attributes.get()) ? DeleteProbe::kPendingDelete : DeleteProbe::kRefused;
}

StepResult ResultOfAccessDenied(DeleteProbe probe) {
    return probe == DeleteProbe::kSharingDenied || probe == DeleteProbe::kPendingDelete ? StepResult::kBusy
                                                                                        : StepResult::kFailed;
}

StepResult ResultOfFileError(DWORD error, const std::string& path) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return StepResult::kBusy;
        case ERROR_ACCESS_DENIED:
            return ResultOfAccessDenied(ProbeDelete(path));
        default:
            return StepResult::kFailed;
    }
}

StepResult AsNewFile(StepResult result) {
    return result == StepResult::kBusy ? StepResult::kNewFileBusy : result;
}
