/*
 * Passes the worker's reports and requests to the dialog as window messages and window calls.
 * Status texts and the close request are sent and wait for the dialog; progress goes into the
 * shared LatestReport, and a posted message only announces it.
 */
#include "app/win32/window_link.h"

#include <commctrl.h>

#include <utility>

#include "app/status_texts.h"
#include "app/win32/wide_text.h"

WindowLink::WindowLink(HWND dialog, HWND status, HWND progress, std::wstring caption,
                       std::shared_ptr<LatestReport<TransferReport>> latest)
    : m_dialog(dialog),
      m_status(status),
      m_progress(progress),
      m_caption(std::move(caption)),
      m_latest(std::move(latest)) {}

bool WindowLink::IsStatusLive() {
    return m_status != nullptr && IsWindow(m_status);
}

bool WindowLink::IsProgressLive() {
    return m_progress != nullptr && IsWindow(m_progress);
}

void WindowLink::SetStatusText(const std::string& text) {
    if (IsStatusLive()) {
        // The message carries the address of this local string. That holds because SendMessageW
        // returns only after the dialog has used it; a posted message would arrive with the string
        // gone.
        const std::wstring wide = Utf8ToWide(text);
        SendMessageW(m_dialog, kStatusTextMessage, 0, reinterpret_cast<LPARAM>(&wide));
    }
}

void WindowLink::ReportFile(const FileReport& report) {
    const std::string text = FileStatusText(report);
    // A report without a text leaves the line as it was.
    if (!text.empty()) {
        SetStatusText(text);
    }
}

void WindowLink::ReportTransfer(const TransferReport& report) {
    // Put comes second, so nothing is stored once the bar is gone. When it returns false no
    // message is posted.
    if (IsProgressLive() && m_latest->Put(report)) {
        PostMessageW(m_dialog, kProgressMessage, 0, 0);
    }
}

void WindowLink::RaiseTopmost() {
    if (IsWindow(m_dialog)) {
        SetWindowPos(m_dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

void WindowLink::ShowMissingProgramMessage(const std::string& text) {
    // Owned by the progress window, which the box disables while it is up; the window's own run goes
    // on meanwhile on the user-interface thread.
    if (IsWindow(m_dialog)) {
        MessageBoxW(m_dialog, Utf8ToWide(text).c_str(), m_caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

std::uintptr_t WindowLink::OwnerHandle() const {
    // An integer, because the portable core may not use the name HWND.
    return reinterpret_cast<std::uintptr_t>(m_dialog);
}

void WindowLink::RequestClose() {
    if (IsWindow(m_dialog)) {
        SendMessageW(m_dialog, WM_CLOSE, 0, 0);
    }
}
