#include "app/win32/dialog_window.h"

DialogWindow::DialogWindow(int templateId, HWND owner) : m_templateId(templateId), m_owner(owner) {}

DialogWindow::~DialogWindow() {
    if (m_hWnd != nullptr) {
        DestroyWindow(m_hWnd);
    }
}

INT_PTR DialogWindow::DoModal() {
    // EnableWindow answers whether the window was disabled before the call.
    const bool disabledOwner = m_owner != nullptr && !EnableWindow(m_owner, FALSE);
    m_running = true;
    m_result = IDCANCEL;
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_templateId), m_owner,
                                     DialogProc, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) {
        m_running = false;
        m_result = -1;
    } else if (m_running) {
        ShowWindow(window, SW_SHOWNORMAL);
    }

    MSG message;
    while (m_running) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // A quit request belongs to the loop outside this run: hand it on.
            if (got == 0) {
                PostQuitMessage(static_cast<int>(message.wParam));
            }
            break;
        }
        if (!PreTranslateMessage(&message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    // Re-enable the owner before the dialog goes, so that activation returns to it and not to some
    // other program's window; an owner someone else disabled stays as they left it.
    if (disabledOwner) {
        EnableWindow(m_owner, TRUE);
    }
    if (m_owner != nullptr && IsWindowEnabled(m_owner)) {
        SetActiveWindow(m_owner);
    }
    if (m_hWnd != nullptr) {
        ShowWindow(m_hWnd, SW_HIDE);
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    return m_result;
}

BOOL DialogWindow::PreTranslateMessage(MSG* message) {
    return m_hWnd != nullptr && IsDialogMessageW(m_hWnd, message);
}

bool DialogWindow::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) {
    return false;
}

void DialogWindow::EndRun(INT_PTR result) {
    m_result = result;
    m_running = false;
    // A request sent from another thread is handled inside GetMessageW, which then goes on waiting for
    // a posted message: post one, so that the run sees its end at once.
    if (m_hWnd != nullptr) {
        PostMessageW(m_hWnd, WM_NULL, 0, 0);
    }
}

void DialogWindow::CentreWindow() const {
    RECT window;
    GetWindowRect(m_hWnd, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(m_owner != nullptr ? m_owner : m_hWnd, MONITOR_DEFAULTTONEAREST),
                    &monitor);
    const RECT& workArea = monitor.rcWork;
    // Over a visible owner, else over the work area; kept inside the work area either way.
    RECT around = workArea;
    if (m_owner != nullptr && IsWindowVisible(m_owner) && !IsIconic(m_owner)) {
        GetWindowRect(m_owner, &around);
    }
    LONG width = window.right - window.left;
    LONG height = window.bottom - window.top;
    LONG x = (around.left + around.right - width) / 2;
    LONG y = (around.top + around.bottom - height) / 2;
    if (x + width > workArea.right) {
        x = workArea.right - width;
    }
    if (x < workArea.left) {
        x = workArea.left;
    }
    if (y + height > workArea.bottom) {
        y = workArea.bottom - height;
    }
    if (y < workArea.top) {
        y = workArea.top;
    }
    SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        BOOL setFocus = self->OnInitDialog();
        self->CentreWindow();
        return setFocus;
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) {
        return FALSE;
    }
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                self->OnOK();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                self->OnCancel();
                return TRUE;
            }
            break;
        case WM_CLOSE:
            // The system's default turns a close request into Cancel by posting it; doing it here
            // ends the run before the sender of the close request gets its answer.
            self->OnCancel();
            return TRUE;
        default:
            break;
    }
    INT_PTR result = FALSE;
    if (self->OnMessage(message, wParam, lParam, result)) {
        return result;
    }
    return FALSE;
}
