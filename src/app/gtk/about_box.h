// The About box: the product, its version and the maker's copyright, modal over the progress
// window. Its button, Enter, Escape and the caption's close button end it. The worker's reports go on
// being applied while it is open, since its run is a nested main loop on the same thread.
#pragma once

#include <gtk/gtk.h>

class CAboutBox {
  public:
    // `owner` is the progress window: the box stays over it and blocks its input while open.
    CAboutBox(GtkWindow* owner, GdkPixbuf* icon);
    // Runs the box until it is closed; the response is of no interest to the caller.
    int DoModal();

  private:
    GtkWindow* m_owner;
    GdkPixbuf* m_icon;
};
