// The About box: product name, version and copyright on dialog template 100, its texts from the
// catalogue in the run's language. Modal over the progress window; Escape, Enter, the button and the
// close box end it.
#pragma once

#include "app/win32/dialog_window.h"

class CAboutBox : public DialogWindow {
  public:
    // `owner` is the application's main window, which the box disables while it runs.
    explicit CAboutBox(HWND owner);

  protected:
    BOOL OnInitDialog() override;
};
