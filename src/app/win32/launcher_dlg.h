// The progress window: the borderless 400x300 splash with the picture, the status line and the
// progress bar, built from dialog template 102. Its initialisation starts the worker thread, which
// runs the whole update and launch and reports through a WindowLink; the worker's close request ends
// the run. The window menu carries the About item.
// The object and its window belong to the user-interface thread.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/latest_report.h"
#include "app/win32/dialog_window.h"
#include "app/win32/dpi_scaling.h"
#include "net/status_sink.h"

class CAboutBox;

class CLauncherDlg : public DialogWindow {
  public:
    explicit CLauncherDlg(HWND parent = nullptr);
    ~CLauncherDlg() override;

  protected:
    BOOL PreTranslateMessage(MSG* message) override;
    BOOL OnInitDialog() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    // The end of the run (the worker's close request): ends the About box too when it is open, so that
    // nothing of ours stays above the started program.
    void OnCancel() override;

  private:
    struct BrushDeleter {
        void operator()(HBRUSH brush) const { DeleteObject(brush); }
    };

    void DoDataExchange();
    bool OnSysCommand(UINT nID, LPARAM lParam);
    bool OnPaint();
    HCURSOR OnQueryDragIcon() const;
    HBRUSH OnCtlColor(HDC dc);
    void LayOutForDpi();
    void StartWorker();
    // The download's latest progress, when the worker left one.
    void CatchUp();

    std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter> m_brushBack;
    OwnedBitmap m_picture;  // the splash picture at the system's DPI; null at 96 DPI
    HWND m_ctlProgress = nullptr;
    HWND m_ctlStatus = nullptr;
    HICON m_hIcon = nullptr;       // shared resource icon: never freed
    CAboutBox* m_about = nullptr;  // the About box while its run is on, inside OnSysCommand
    std::shared_ptr<LatestReport<TransferReport>> m_latest = std::make_shared<LatestReport<TransferReport>>();
};
