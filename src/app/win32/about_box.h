// The About box: product name, version and copyright from dialog template 100, nothing else.
// Modal over the progress window; Escape, Enter, the button and the close box end it.
#pragma once

#include "app/win32/dialog_window.h"

class CAboutBox : public DialogWindow {
  public:
    // `owner` is the application's main window, which the box disables while it runs.
    explicit CAboutBox(HWND owner);
};
