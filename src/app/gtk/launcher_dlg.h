// The progress window on GTK: the borderless 400x300 splash with its picture, the status line and
// the progress bar. It starts the worker thread when it is initialised and reports into itself what
// the worker sends; the worker reaches it only through a UiThreadCall (see WorkerSideWindow in the
// .cpp), a download's progress by the call's wake-up, which the window answers at its own pace. Created, run
// and destroyed on the user-interface thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/latest_report.h"
#include "net/status_sink.h"

class LauncherWindow;
class UiThreadCall;
class WorkerSideWindow;

class CLauncherDlg {
  public:
    using WorkerBody = int (*)(LauncherWindow&);

    // `appName` captions the message boxes the window owns.
    CLauncherDlg(WorkerBody worker, std::string appName);
    ~CLauncherDlg();
    CLauncherDlg(const CLauncherDlg&) = delete;
    CLauncherDlg& operator=(const CLauncherDlg&) = delete;

    // Creates and shows the window and runs the main loop until the window is destroyed: by the
    // worker's close request or by the user closing it. 0, or -1 when the window cannot be created.
    int DoModal();
    // After DoModal: the user ended the run while the worker thread still had work to do. The thread
    // is then detached, and the caller must end the process without destroying what the worker uses.
    bool WorkerLeftRunning() const { return m_workerLeftRunning; }

  private:
    friend class WorkerSideWindow;

    bool Create();
    void OnInitDialog();
    void OnSysCommand(unsigned id);
    void OnDestroy();
    void PopUpMenu(const GdkEvent* trigger);
    void StartWorker();

    // The worker's requests, run on the user-interface thread.
    void CatchUp();  // the download's latest progress, when the worker left one
    void ApplyStatusText(const std::string& text);
    void ApplyProgressRange(int32_t high);
    void ApplyProgressPos(int32_t position);
    void UpdateBar();
    void MakeTopmost();
    void ShowMessage(const std::string& text);
    void Close();

    static gboolean DrawStatus(GtkWidget* widget, cairo_t* cr, gpointer self);
    static gboolean KeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean ButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
    static gboolean PopupMenuKey(GtkWidget* widget, gpointer self);
    static void AboutItemActivated(GtkMenuItem* item, gpointer self);
    static void Destroyed(GtkWidget* widget, gpointer self);

    WorkerBody m_workerBody;
    std::string m_appName;

    GtkWidget* m_window = nullptr;
    GtkWidget* m_layout = nullptr;
    GtkWidget* m_ctlStatus = nullptr;
    GtkWidget* m_ctlProgress = nullptr;
    GtkWidget* m_menu = nullptr;
    GdkPixbuf* m_hIcon = nullptr;

    // What the status line and the bar show; a control starts with its template text and range.
    std::string m_statusText = "Static";
    int32_t m_rangeHigh = 100;
    int32_t m_position = 0;
    double m_shownFraction = 0.0;
    int m_barPixels = 0;

    std::shared_ptr<UiThreadCall> m_ui;
    std::shared_ptr<LatestReport<TransferReport>> m_progress;
    std::shared_ptr<WorkerSideWindow> m_workerSide;
    std::thread m_worker;
    bool m_workerLeftRunning = false;
};
