// The progress window as the worker thread sees it (update/launcher_window.h): the window handles of
// the dialog, its status line and its progress bar, and nothing of the dialog object, which lives on
// the user-interface thread's stack. Called on the worker thread only.
//
// Every call reaches the window through SendMessageW (SetWindowTextW and SetWindowPos on a window of
// another thread are sent messages too), so it returns after the user-interface thread has handled
// it. A window that is gone fails IsWindow, and a message sent to it returns at once: the worker
// never touches a destroyed window, whatever the moment the user closes it.
#pragma once

#include <windows.h>

#include <string>

#include "update/launcher_window.h"

class WindowLink : public LauncherWindow {
  public:
    // `caption` titles the missing-program message.
    WindowLink(HWND dialog, HWND status, HWND progress, std::wstring caption);

    bool IsStatusLive() override;
    bool IsProgressLive() override;
    void SetStatusText(const std::string& text) override;
    void SetProgressRange(int32_t high) override;
    void SetProgressPos(int32_t position) override;

    void RaiseTopmost() override;
    void ShowMissingProgramMessage(const std::string& text) override;
    void RequestClose() override;
    std::uintptr_t OwnerHandle() const override;

  private:
    const HWND m_dialog;
    const HWND m_status;
    const HWND m_progress;
    const std::wstring m_caption;
};
