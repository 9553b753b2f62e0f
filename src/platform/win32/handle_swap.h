// The swap of a file in use (file_swap.h) on Windows: both files are opened with DELETE access before
// the first rename and renamed through those handles (SetFileInformationByHandle, FileRenameInfo).
// Once they are held, nobody else can open either file in a way that stops a rename (a later opener
// must share delete), nor write into the new one, so the move-in and the move-back cannot meet a
// handle that came in between, a scanner's on the fresh file say.
#pragma once

#include <string>

#include "platform/file_swap.h"
#include "platform/win32/owned_handle.h"

class HandleSwapSteps final : public SwapSteps {
  public:
    HandleSwapSteps(const std::string& staging, const std::string& target);

    // Done when both files are held; else why not (busy while someone else denies delete sharing).
    StepResult Opened() const { return m_opened; }

    StepResult MoveAside() override;
    StepResult MoveIn() override;
    StepResult MoveBack() override;

  private:
    OwnedHandle m_old;
    OwnedHandle m_new;
    std::string m_target;
    std::string m_aside;
    std::wstring m_targetName;
    std::wstring m_asideName;
    StepResult m_opened = StepResult::kFailed;
};
