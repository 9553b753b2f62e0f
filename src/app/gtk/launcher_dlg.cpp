#include "app/gtk/launcher_dlg.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "app/gtk/about_box.h"
#include "app/gtk/menu_label.h"
#include "app/gtk/ui_thread_call.h"
#include "app/gtk/window_resources.h"
#include "app/status_texts.h"
#include "app/texts.h"
#include "update/launcher_window.h"

namespace {

constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 300;

// Text handed to GTK must be UTF-8; a stray byte would otherwise make Pango drop the whole line.
std::string ValidUtf8(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// The message texts come with Windows line ends.
std::string WithPlainLineBreaks(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) {
        text.erase(at, 1);
    }
    return text;
}

}  // namespace

// The window as the worker thread sees it. Every call goes through the one UiThreadCall and so
// returns after the user-interface thread has applied it, or at once when the window has gone; but a
// download's progress is left for the window to take (CLauncherDlg::CatchUp), never waited for.
// Held by the worker thread as well as by the window, because the worker may outlive the window.
class WorkerSideWindow final : public LauncherWindow {
  public:
    WorkerSideWindow(std::shared_ptr<UiThreadCall> ui, std::shared_ptr<LatestReport<TransferReport>> progress,
                     CLauncherDlg* dlg)
        : m_ui(std::move(ui)), m_progress(std::move(progress)), m_dlg(dlg) {}

    void RunWorker(CLauncherDlg::WorkerBody body) {
        try {
            body(*this);
        } catch (...) {
            // Nothing escapes the thread; the window stays until the user closes it, as it does when
            // the worker cannot start at all.
        }
        m_done = true;
    }
    // The worker needs nothing more of the process: it returned, or its last act has begun.
    bool Done() const { return m_done; }

    // The status line and the bar live exactly as long as the window.
    bool IsStatusLive() override { return m_ui->IsOpen(); }
    bool IsProgressLive() override { return m_ui->IsOpen(); }

    void SetStatusText(const std::string& text) override {
        m_ui->Run([dlg = m_dlg, text] { dlg->ApplyStatusText(text); });
    }
    // A step with words of its own waits until they are shown, after the progress before it.
    void ReportFile(const FileReport& report) override {
        const std::string text = FileStatusText(report);
        if (!text.empty()) {
            SetStatusText(text);
        }
    }
    void ReportTransfer(const TransferReport& report) override {
        if (m_progress->Put(report)) {
            m_ui->Wake();
        }
    }
    void RaiseTopmost() override {
        m_ui->Run([dlg = m_dlg] { dlg->MakeTopmost(); });
    }
    void ShowMissingProgramMessage(const std::string& text) override {
        m_ui->Run([dlg = m_dlg, text] { dlg->ShowMessage(text); });
    }
    void RequestClose() override {
        m_done = true;
        m_ui->Run([dlg = m_dlg] { dlg->Close(); });
    }

  private:
    std::shared_ptr<UiThreadCall> m_ui;
    std::shared_ptr<LatestReport<TransferReport>> m_progress;
    CLauncherDlg* m_dlg;  // used only inside work the UiThreadCall runs, i.e. while the window exists
    std::atomic<bool> m_done{false};
};

CLauncherDlg::CLauncherDlg(WorkerBody worker, std::string appName)
    : m_workerBody(worker),
      m_appName(std::move(appName)),
      m_ui(std::make_shared<UiThreadCall>()),
      m_progress(std::make_shared<LatestReport<TransferReport>>()) {
    m_hIcon = LoadProgramIcon();
    // The UiThreadCall calls it only while the window exists: its source goes when the window does.
    m_ui->SetCatchUp([this] { CatchUp(); });
}

CLauncherDlg::~CLauncherDlg() {
    if (m_window != nullptr) {
        // Never run: the window goes without ending a main loop that was not started.
        g_signal_handlers_disconnect_by_data(m_window, this);
        m_ui->Shut();
        gtk_widget_destroy(m_window);
    }
    if (m_worker.joinable()) {
        m_worker.detach();
    }
    if (m_hIcon != nullptr) {
        g_object_unref(m_hIcon);
    }
}

int CLauncherDlg::DoModal() {
    if (!Create()) {
        return -1;
    }
    OnInitDialog();
    gtk_widget_show_all(m_window);
    gtk_main();  // ends in OnDestroy; the window is gone when it returns
    if (m_worker.joinable()) {
        if (m_workerSide->Done()) {
            m_worker.join();
        } else {
            m_worker.detach();
            m_workerLeftRunning = true;
        }
    }
    return 0;
}

bool CLauncherDlg::Create() {
    // Without its way into the window the worker could never report or close it.
    if (!m_ui->IsOpen()) {
        return false;
    }
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (m_window == nullptr) {
        return false;
    }
    gtk_widget_set_name(m_window, "splash");
    // No caption bar and no border; a normal window type keeps its own taskbar entry.
    gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER);
    gtk_widget_add_events(m_window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);

    m_layout = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(m_window), m_layout);

    GdkPixbuf* picture = LoadSplashPicture();
    GtkWidget* image = picture != nullptr ? gtk_image_new_from_pixbuf(picture) : gtk_image_new();
    if (picture != nullptr) {
        g_object_unref(picture);
    }
    gtk_fixed_put(GTK_FIXED(m_layout), image, 0, 0);

    // The status line draws its own band and text, so that a long text is clipped at the line's
    // edge instead of widening the window.
    m_ctlStatus = gtk_drawing_area_new();
    gtk_widget_set_name(m_ctlStatus, "splash-status");
    g_signal_connect(m_ctlStatus, "draw", G_CALLBACK(&CLauncherDlg::DrawStatus), this);

    m_ctlProgress = gtk_progress_bar_new();
    gtk_widget_set_name(m_ctlProgress, "splash-progress");

    g_signal_connect(m_window, "key-press-event", G_CALLBACK(&CLauncherDlg::KeyPress), this);
    g_signal_connect(m_window, "button-press-event", G_CALLBACK(&CLauncherDlg::ButtonPress), this);
    g_signal_connect(m_window, "popup-menu", G_CALLBACK(&CLauncherDlg::PopupMenuKey), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(&CLauncherDlg::Destroyed), this);
    return true;
}

void CLauncherDlg::OnInitDialog() {
    // A borderless window has no window menu here; its one item lives in a context menu instead.
    // The menu text is written the Windows way ("&" marks the mnemonic) and turned into GTK's form.
    std::string aboutText = Text(TextKey::kAboutMenu);
    if (!aboutText.empty()) {
        m_menu = gtk_menu_new();
        gtk_menu_attach_to_widget(GTK_MENU(m_menu), m_window, nullptr);
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(MnemonicMenuLabel(aboutText).c_str());
        g_signal_connect(item, "activate", G_CALLBACK(&CLauncherDlg::AboutItemActivated), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
        gtk_widget_show_all(m_menu);
    }

    if (m_hIcon != nullptr) {
        gtk_window_set_icon(GTK_WINDOW(m_window), m_hIcon);
    }

    gtk_widget_set_size_request(m_layout, kWindowWidth, kWindowHeight);
    gtk_window_set_default_size(GTK_WINDOW(m_window), kWindowWidth, kWindowHeight);

    // The bar 5 pixels above the bottom and the status line 5 pixels above the bar, both 5 pixels
    // in from the sides, over the lower edge of the picture.
    // Without a border the client area is the whole window.
    const GdkRectangle client = {0, 0, kWindowWidth, kWindowHeight};
    const int bottom = client.y + client.height;
    m_barPixels = client.width - 10;
    gtk_fixed_put(GTK_FIXED(m_layout), m_ctlProgress, client.x + 5, bottom - 17);
    gtk_widget_set_size_request(m_ctlProgress, m_barPixels, 12);
    gtk_fixed_put(GTK_FIXED(m_layout), m_ctlStatus, client.x + 5, bottom - 36);
    gtk_widget_set_size_request(m_ctlStatus, client.width - 10, 14);

    gtk_window_set_title(GTK_WINDOW(m_window), Text(TextKey::kWindowTitle));

    StartWorker();
}

void CLauncherDlg::StartWorker() {
    m_workerSide = std::make_shared<WorkerSideWindow>(m_ui, m_progress, this);
    try {
        m_worker = std::thread([side = m_workerSide, body = m_workerBody] { side->RunWorker(body); });
    } catch (const std::system_error&) {
        // The window stays up with its first contents until the user closes it.
    }
}

void CLauncherDlg::OnSysCommand(unsigned id) {
    if ((id & 0xFFF0u) == kAboutCommandId) {
        CAboutBox about(GTK_WINDOW(m_window), m_hIcon);
        about.DoModal();
    }
}

void CLauncherDlg::OnDestroy() {
    // From here on the worker's calls return at once; then the run ends.
    m_ui->Shut();
    m_window = nullptr;
    m_layout = m_ctlStatus = m_ctlProgress = m_menu = nullptr;
    gtk_main_quit();
}

void CLauncherDlg::PopUpMenu(const GdkEvent* trigger) {
    if (m_menu == nullptr) {
        return;
    }
    if (trigger != nullptr && trigger->type == GDK_BUTTON_PRESS) {
        gtk_menu_popup_at_pointer(GTK_MENU(m_menu), trigger);
    } else {
        gtk_menu_popup_at_widget(GTK_MENU(m_menu), m_window, GDK_GRAVITY_CENTER, GDK_GRAVITY_NORTH_WEST,
                                 trigger);
    }
}

void CLauncherDlg::ApplyStatusText(const std::string& text) {
    std::string shown = ValidUtf8(text);
    if (shown == m_statusText) {
        return;
    }
    m_statusText = std::move(shown);
    gtk_widget_queue_draw(m_ctlStatus);
}

void CLauncherDlg::CatchUp() {
    std::optional<TransferReport> report = m_progress->Take();
    if (!report || m_window == nullptr) {
        return;
    }
    ApplyProgressRange(report->expected);
    ApplyProgressPos(report->received);
    ApplyStatusText(TransferStatusText(*report));
}

void CLauncherDlg::ApplyProgressRange(int32_t high) {
    m_rangeHigh = high;
    ApplyProgressPos(m_position);
}

void CLauncherDlg::ApplyProgressPos(int32_t position) {
    // The position stays inside the range, as the Windows control keeps it.
    m_position = std::min(std::max(position, 0), m_rangeHigh);
    UpdateBar();
}

void CLauncherDlg::UpdateBar() {
    double fraction = m_rangeHigh > 0 ? static_cast<double>(m_position) / m_rangeHigh : 0.0;
    // Most download reports move the bar by less than a pixel; those leave GTK alone.
    if (static_cast<int>(fraction * m_barPixels) == static_cast<int>(m_shownFraction * m_barPixels) &&
        (fraction == 0.0) == (m_shownFraction == 0.0)) {
        return;
    }
    m_shownFraction = fraction;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_ctlProgress), fraction);
}

void CLauncherDlg::MakeTopmost() {
    gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
    gtk_window_present(GTK_WINDOW(m_window));
}

void CLauncherDlg::ShowMessage(const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(m_window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", WithPlainLineBreaks(ValidUtf8(text)).c_str());
    gtk_window_set_title(GTK_WINDOW(box), m_appName.c_str());
    if (m_hIcon != nullptr) {
        gtk_window_set_icon(GTK_WINDOW(box), m_hIcon);
    }
    // GTK 3 message boxes no longer show their kind's picture; the exclamation sign goes back in
    // front of the text.
    GtkWidget* textColumn = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    GtkWidget* row = gtk_widget_get_parent(textColumn);
    if (GTK_IS_BOX(row)) {
        GtkWidget* sign = gtk_image_new_from_icon_name("dialog-warning", GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(sign, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(row), sign, FALSE, FALSE, 0);
        gtk_box_reorder_child(GTK_BOX(row), sign, 0);
        gtk_widget_show(sign);
    }
    RunModalDialog(box);
}

void CLauncherDlg::Close() {
    gtk_widget_destroy(m_window);
}

gboolean CLauncherDlg::DrawStatus(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* dlg = static_cast<CLauncherDlg*>(self);
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    gtk_render_background(style, cr, 0, 0, width, height);
    // Left-aligned on one line from the top left corner; the drawing area clips what does not fit.
    PangoLayout* layout = gtk_widget_create_pango_layout(widget, dlg->m_statusText.c_str());
    gtk_render_layout(style, cr, 0, 0, layout);
    g_object_unref(layout);
    return TRUE;
}

gboolean CLauncherDlg::KeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    // Escape never ends the run.
    return event->keyval == GDK_KEY_Escape ? TRUE : FALSE;
}

gboolean CLauncherDlg::ButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
    if (gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) {
        static_cast<CLauncherDlg*>(self)->PopUpMenu(reinterpret_cast<GdkEvent*>(event));
        return TRUE;
    }
    return FALSE;
}

gboolean CLauncherDlg::PopupMenuKey(GtkWidget*, gpointer self) {
    // The Menu key and Shift+F10.
    GdkEvent* current = gtk_get_current_event();
    static_cast<CLauncherDlg*>(self)->PopUpMenu(current);
    if (current != nullptr) {
        gdk_event_free(current);
    }
    return TRUE;
}

void CLauncherDlg::AboutItemActivated(GtkMenuItem*, gpointer self) {
    static_cast<CLauncherDlg*>(self)->OnSysCommand(kAboutCommandId);
}

void CLauncherDlg::Destroyed(GtkWidget*, gpointer self) {
    static_cast<CLauncherDlg*>(self)->OnDestroy();
}
