// What the launcher's two dialogs share, in place of a class library's dialog class: creation from a
// dialog template in the program's resources, a modal run with a hook in front of the dialog keyboard
// handling, centring, and the standard OK and Cancel commands, which end the run.
// Everything here runs on the user-interface thread.
#pragma once

#include <windows.h>

class DialogWindow {
  public:
    // `owner` is disabled while the dialog runs and gets the focus back afterwards; may be null. An
    // owner that was already disabled (by another dialog of ours or a message box) stays disabled:
    // whoever disabled it enables it again.
    DialogWindow(int templateId, HWND owner);
    virtual ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    // Creates the dialog, runs it until the run is ended, hides and destroys it and returns the
    // result: IDOK, IDCANCEL or what EndRun was given; -1 when the dialog cannot be created.
    INT_PTR DoModal();

    // Ends the modal run as Cancel does, from outside the dialog: the end of the launcher's run ends
    // every dialog of ours still open over it.
    void Close() { EndRun(IDCANCEL); }

  protected:
    // Called once the controls exist; TRUE lets the dialog manager set the default focus.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Sees every message of the run before it is dispatched; TRUE consumes it. The default is the
    // dialog keyboard handling (Tab, Enter, Escape, mnemonics).
    virtual BOOL PreTranslateMessage(MSG* message);
    // A message for the dialog; true when handled, with the dialog procedure's answer in `result`.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    virtual void OnOK() { EndRun(IDOK); }
    virtual void OnCancel() { EndRun(IDCANCEL); }

    // Ends the modal run once the current message has been handled.
    void EndRun(INT_PTR result);

    HWND m_hWnd = nullptr;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CentreWindow() const;

    int m_templateId;
    HWND m_owner;
    bool m_running = false;
    INT_PTR m_result = IDCANCEL;
};
