#include "app/win32/window_link.h"

#include <commctrl.h>

#include <utility>

#include "app/win32/wide_text.h"

WindowLink::WindowLink(HWND dialog, HWND status, HWND progress, std::wstring caption)
    : m_dialog(dialog), m_status(status), m_progress(progress), m_caption(std::move(caption)) {}

bool WindowLink::IsStatusLive() {
    return m_status != nullptr && IsWindow(m_status);
}

bool WindowLink::IsProgressLive() {
    return m_progress != nullptr && IsWindow(m_progress);
}

void WindowLink::SetStatusText(const std::string& text) {
    if (IsStatusLive()) {
        SetWindowTextW(m_status, Utf8ToWide(text).c_str());
    }
}

void WindowLink::SetProgressRange(int32_t high) {
    if (IsProgressLive()) {
        SendMessageW(m_progress, PBM_SETRANGE32, 0, static_cast<LPARAM>(high));
    }
}

void WindowLink::SetProgressPos(int32_t position) {
    if (IsProgressLive()) {
        SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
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
    return reinterpret_cast<std::uintptr_t>(m_dialog);
}

void WindowLink::RequestClose() {
    if (IsWindow(m_dialog)) {
        SendMessageW(m_dialog, WM_CLOSE, 0, 0);
    }
}
