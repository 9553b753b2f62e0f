// The progress window as the worker thread sees it (update/launcher_window.h): the window handles of
// the dialog, its status line and its progress bar, and nothing of the dialog object, which lives on
// the user-interface thread's stack. Called on the worker thread only.
//
// Every call reaches the window through SendMessageW (SetWindowPos on a window of another thread is a
// sent message too), so it returns after the user-interface thread has handled it; all but a
// download's progress, which is left in `progress` for the dialog to take, with a posted message to
// wake it when nothing was waiting: the download never waits for a redraw. A status text is sent to
// the dialog, which applies the progress waiting before it. A window that is gone fails IsWindow, and
// a message sent or posted to it goes nowhere: the worker never touches a destroyed window, whatever
// the moment the user closes it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/latest_report.h"
#include "update/launcher_window.h"

// Sent to the dialog with a status text (lParam: const std::wstring*); the dialog first applies the
// progress waiting in the link's LatestReport, then shows the text.
constexpr UINT kStatusTextMessage = WM_APP + 1;
// Posted to the dialog when the worker left progress in the LatestReport and nothing was waiting.
constexpr UINT kProgressMessage = WM_APP + 2;

class WindowLink : public LauncherWindow {
  public:
    // `caption` titles the missing-program message; `progress` is shared with the dialog.
    WindowLink(HWND dialog, HWND status, HWND progress, std::wstring caption,
               std::shared_ptr<LatestReport<TransferReport>> latest);

    bool IsStatusLive() override;
    bool IsProgressLive() override;
    void ReportFile(const FileReport& report) override;
    void ReportTransfer(const TransferReport& report) override;
    void SetStatusText(const std::string& text) override;

    void RaiseTopmost() override;
    void ShowMissingProgramMessage(const std::string& text) override;
    void RequestClose() override;
    std::uintptr_t OwnerHandle() const override;

  private:
    const HWND m_dialog;
    const HWND m_status;
    const HWND m_progress;
    const std::wstring m_caption;
    const std::shared_ptr<LatestReport<TransferReport>> m_latest;
};
