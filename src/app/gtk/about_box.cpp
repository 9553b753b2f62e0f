#include "app/gtk/about_box.h"

#include "app/gtk/window_resources.h"
#include "app/texts.h"

namespace {

// The box is laid out in dialog units of its 9-point font, as the Windows build's template is:
// a quarter of the average character width across, an eighth of the character height down. For
// that font at 96 dots per inch both come to one and a half pixels.
int Units(int dialogUnits) {
    return dialogUnits * 3 / 2;
}

void Place(GtkWidget* layout, GtkWidget* child, int x, int y, int width, int height) {
    gtk_fixed_put(GTK_FIXED(layout), child, Units(x), Units(y));
    gtk_widget_set_size_request(child, Units(width), Units(height));
}

GtkWidget* LeftAlignedText(const char* text, bool wrapping) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), wrapping ? TRUE : FALSE);
    return label;
}

void Clicked(GtkButton*, gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

}  // namespace

CAboutBox::CAboutBox(GtkWindow* owner, GdkPixbuf* icon) : m_owner(owner), m_icon(icon) {}

int CAboutBox::DoModal() {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_widget_set_name(dialog, "about-box");
    gtk_window_set_title(GTK_WINDOW(dialog), Text(TextKey::kAboutTitle));
    gtk_window_set_transient_for(GTK_WINDOW(dialog), m_owner);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    if (m_icon != nullptr) {
        gtk_window_set_icon(GTK_WINDOW(dialog), m_icon);
    }

    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 0);
    GtkWidget* layout = gtk_fixed_new();
    gtk_widget_set_size_request(layout, Units(235), Units(70));
    gtk_box_pack_start(GTK_BOX(content), layout, TRUE, TRUE, 0);

    GtkWidget* icon = m_icon != nullptr ? gtk_image_new_from_pixbuf(m_icon) : gtk_image_new();
    Place(layout, icon, 11, 17, 21, 21);
    // A label without mnemonic parsing shows an ampersand or underscore as typed.
    Place(layout, LeftAlignedText(Text(TextKey::kAboutVersion), false), 40, 10, 119, 8);
    Place(layout, LeftAlignedText(Text(TextKey::kAboutCopyright), true), 40, 23, 119, 23);

    GtkWidget* ok = gtk_button_new_with_label(Text(TextKey::kAboutOk));
    Place(layout, ok, 178, 7, 50, 14);
    g_signal_connect(ok, "clicked", G_CALLBACK(Clicked), dialog);
    gtk_widget_set_can_default(ok, TRUE);
    gtk_widget_show_all(content);
    gtk_widget_grab_default(ok);
    gtk_widget_grab_focus(ok);

    return RunModalDialog(dialog);
}
