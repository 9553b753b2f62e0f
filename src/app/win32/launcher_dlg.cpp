#include "app/win32/launcher_dlg.h"

#include <commctrl.h>

#include <thread>

#include "app/program_name.h"
#include "app/run_sequence_settings.h"
#include "app/status_texts.h"
#include "app/texts.h"
#include "app/win32/about_box.h"
#include "app/win32/resource.h"
#include "app/win32/wide_text.h"
#include "app/win32/window_link.h"
#include "platform/current_process.h"
#include "update/run_sequence.h"

namespace {

constexpr COLORREF kBackColour = RGB(178, 246, 250);
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;

// The caption of the launcher's message boxes: the executable's name without its extension.
std::wstring ProgramCaption() {
    return Utf8ToWide(ProgramDisplayName(ExecutablePath()));
}

void WorkerThreadProc(std::shared_ptr<WindowLink> window) {
    // Nothing may escape the thread: an exception here would end the whole process.
    try {
        WorkerMain(*window, BuildRunSequenceSettings());
    } catch (...) {
    }
}

}  // namespace

CLauncherDlg::CLauncherDlg(HWND parent) : DialogWindow(IDD_LAUNCHER_DIALOG, parent) {
    m_hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_brushBack.reset(CreateSolidBrush(kBackColour));
}

CLauncherDlg::~CLauncherDlg() = default;

void CLauncherDlg::DoDataExchange() {
    m_ctlProgress = GetDlgItem(m_hWnd, IDC_PROGRESS);
    m_ctlStatus = GetDlgItem(m_hWnd, IDC_STATUS_TEXT);
}

BOOL CLauncherDlg::OnInitDialog() {
    DoDataExchange();

    HMENU systemMenu = GetSystemMenu(m_hWnd, FALSE);
    const std::wstring about = Utf8ToWide(Text(TextKey::kAboutMenu));
    if (systemMenu != nullptr && !about.empty()) {
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, about.c_str());
    }

    SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    LayOutForDpi();
    SetWindowTextW(m_hWnd, Utf8ToWide(Text(TextKey::kWindowTitle)).c_str());
    StartWorker();
    return TRUE;
}

void CLauncherDlg::LayOutForDpi() {
    // Pixels at 96 DPI. Borderless, so the client area is the whole 400x300 window.
    const int dpi = SystemDpi(m_hWnd);
    auto scaled = [dpi](int pixels) { return ScaleForDpi(pixels, dpi); };
    SetWindowPos(m_hWnd, HWND_TOP, 0, 0, scaled(kWindowWidth), scaled(kWindowHeight),
                 SWP_NOMOVE | SWP_FRAMECHANGED);
    RECT client;
    GetClientRect(m_hWnd, &client);
    int width = client.right - client.left - scaled(10);
    MoveWindow(m_ctlProgress, client.left + scaled(5), client.bottom - scaled(17), width, scaled(12), TRUE);
    MoveWindow(m_ctlStatus, client.left + scaled(5), client.bottom - scaled(36), width, scaled(14), TRUE);

    HWND picture = GetDlgItem(m_hWnd, IDC_SPLASH_PICTURE);
    HBITMAP original = reinterpret_cast<HBITMAP>(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (dpi == 96 || original == nullptr) {
        return;
    }
    BITMAP size{};
    GetObjectW(original, sizeof size, &size);
    m_picture = ScaleBitmap(original, scaled(size.bmWidth), scaled(size.bmHeight));
    if (m_picture) {
        // The control hands back the picture it loaded itself, which is then ours to free.
        HBITMAP replaced = reinterpret_cast<HBITMAP>(
            SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture.get())));
        if (replaced != nullptr && replaced != m_picture.get()) {
            DeleteObject(replaced);
        }
    }
}

void CLauncherDlg::StartWorker() {
    // The worker gets the window handles only: it may outlive this object by the moment the process
    // needs to end once the run is over.
    auto link = std::make_shared<WindowLink>(m_hWnd, m_ctlStatus, m_ctlProgress, ProgramCaption(), m_latest);
    try {
        std::thread(WorkerThreadProc, link).detach();
    } catch (...) {
        // No thread: the window stays up with its first contents until the user closes it.
    }
}

BOOL CLauncherDlg::PreTranslateMessage(MSG* message) {
    // Escape must never end the run, which the dialog keyboard handling would make of it.
    if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE &&
        (message->hwnd == m_hWnd || IsChild(m_hWnd, message->hwnd))) {
        return TRUE;
    }
    return DialogWindow::PreTranslateMessage(message);
}

bool CLauncherDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
        case kStatusTextMessage:
            // In order: the progress before the text, then the text.
            CatchUp();
            SetWindowTextW(m_ctlStatus, reinterpret_cast<const std::wstring*>(lParam)->c_str());
            return true;
        case kProgressMessage:
            CatchUp();
            return true;
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam), lParam);
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(OnQueryDragIcon());
            return true;
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORMSGBOX: {
            HBRUSH brush = OnCtlColor(reinterpret_cast<HDC>(wParam));
            if (brush == nullptr) {
                return false;  // no brush: the system's colours
            }
            result = reinterpret_cast<INT_PTR>(brush);
            return true;
        }
        default:
            return false;
    }
}

void CLauncherDlg::CatchUp() {
    std::optional<TransferReport> report = m_latest->Take();
    if (!report) {
        return;
    }
    SendMessageW(m_ctlProgress, PBM_SETRANGE32, 0, static_cast<LPARAM>(report->expected));
    SendMessageW(m_ctlProgress, PBM_SETPOS, static_cast<WPARAM>(report->received), 0);
    SetWindowTextW(m_ctlStatus, Utf8ToWide(TransferStatusText(*report)).c_str());
}

bool CLauncherDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & 0xFFF0) != IDM_ABOUTBOX) {
        return false;  // move, close and the rest: the system's handling
    }
    if (m_about != nullptr) {
        return true;  // one box at a time, however often the command comes
    }
    CAboutBox about(m_hWnd);
    m_about = &about;
    about.DoModal();
    m_about = nullptr;
    return true;
}

void CLauncherDlg::OnCancel() {
    if (m_about != nullptr) {
        m_about->Close();
    }
    DialogWindow::OnCancel();
}

bool CLauncherDlg::OnPaint() {
    if (!IsIconic(m_hWnd)) {
        return false;  // the controls paint themselves
    }
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    int iconWidth = GetSystemMetrics(SM_CXICON);
    int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(m_hWnd, &client);
    int x = (client.right - client.left - iconWidth + 1) / 2;
    int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(m_hWnd, &paint);
    return true;
}

HCURSOR CLauncherDlg::OnQueryDragIcon() const {
    return static_cast<HCURSOR>(m_hIcon);
}

HBRUSH CLauncherDlg::OnCtlColor(HDC dc) {
    // Every requester alike, the dialog itself included: the light cyan band behind the status text
    // and wherever the picture does not reach.
    if (!m_brushBack) {
        return nullptr;
    }
    SetBkColor(dc, kBackColour);
    return m_brushBack.get();
}
