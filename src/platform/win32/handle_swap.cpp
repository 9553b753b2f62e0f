#include "platform/win32/handle_swap.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32/path_text.h"
#include "platform/win32/step_result.h"

namespace {

// The full name a rename through a handle takes: a relative one would be resolved against the
// current directory.
std::wstring RenameName(const std::string& path) {
    const std::wstring wide = Win32Path(path);
    return wide.rfind(L"\\\\?\\", 0) == 0 ? wide : OpenedPath(path);
}

// Renames the file held as `file` to `to` (`toPath` as the launcher names it). Both files are held
// by this swap, so a failure is about the name it goes to: a file there that cannot be replaced (an
// older launcher moved aside and still running), or the directory's permissions.
StepResult RenameThroughHandle(HANDLE file, const std::wstring& to, const std::string& toPath, bool replace) {
    const DWORD nameBytes = static_cast<DWORD>(to.size() * sizeof(wchar_t));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, to.c_str(), nameBytes);
    if (SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()))) {
        return StepResult::kDone;
    }
    return ResultOfFileError(GetLastError(), toPath);
}

// `path` held for renaming. Readers may share it; `shareWrite` lets a writer share the old file,
// whose contents no longer matter. Nobody may share delete: nobody else renames it meanwhile.
OwnedHandle OpenForRename(const std::string& path, bool shareWrite) {
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    return Opened(CreateFileW(Win32Path(path).c_str(), DELETE | SYNCHRONIZE, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

HandleSwapSteps::HandleSwapSteps(const std::string& staging, const std::string& target)
    : m_target(target),
      m_aside(target + kMovedAsideSuffix),
      m_targetName(RenameName(m_target)),
      m_asideName(RenameName(m_aside)) {
    // The new file first: held by a scanner, it is worth waiting for longer than the old one.
    m_new = OpenForRename(staging, false);
    if (!m_new) {
        m_opened = AsNewFile(ResultOfFileError(GetLastError(), staging));
        return;
    }
    m_old = OpenForRename(target, true);
    m_opened = m_old ? StepResult::kDone : ResultOfFileError(GetLastError(), target);
}

StepResult HandleSwapSteps::MoveAside() {
    return RenameThroughHandle(m_old.get(), m_asideName, m_aside, true);  // an older one aside is replaced
}

StepResult HandleSwapSteps::MoveIn() {
    return RenameThroughHandle(m_new.get(), m_targetName, m_target, false);
}

StepResult HandleSwapSteps::MoveBack() {
    return RenameThroughHandle(m_old.get(), m_targetName, m_target, false);
}
