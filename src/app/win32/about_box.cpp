/*
 * Fills the dialog template's caption and controls with catalogue texts, converted from UTF-8 to
 * wide strings; the base class creates and runs the box.
 */
#include "app/win32/about_box.h"

#include "app/texts.h"
#include "app/win32/resource.h"
#include "app/win32/wide_text.h"

CAboutBox::CAboutBox(HWND owner) : DialogWindow(IDD_ABOUTBOX, owner) {}

// Called by DialogProc once m_hWnd is set, before the box is centred.
BOOL CAboutBox::OnInitDialog() {
    SetWindowTextW(m_hWnd, Utf8ToWide(Text(TextKey::kAboutTitle)).c_str());
    SetDlgItemTextW(m_hWnd, IDC_ABOUT_VERSION, Utf8ToWide(Text(TextKey::kAboutVersion)).c_str());
    SetDlgItemTextW(m_hWnd, IDC_ABOUT_COPYRIGHT, Utf8ToWide(Text(TextKey::kAboutCopyright)).c_str());
    SetDlgItemTextW(m_hWnd, IDOK, Utf8ToWide(Text(TextKey::kAboutOk)).c_str());
    return TRUE;
}
