// The pictures, texts and looks shared by the launcher's GTK windows.
#pragma once

#include <gtk/gtk.h>

// Command id of the About item; any command id that equals it with the lowest four bits cleared
// opens the About box.
constexpr unsigned kAboutCommandId = 16;

// The 400x300 splash picture and the 32x32 program icon, built into the program. A new reference,
// or null when the picture cannot be decoded (the window then goes without it).
GdkPixbuf* LoadSplashPicture();
GdkPixbuf* LoadProgramIcon();

// Installs the windows' looks (fonts, the status band, the progress bar) for the whole screen.
void InstallWindowStyles();

// Runs `dialog` modally in a nested main loop, then destroys it; returns its response. Safe when the
// dialog goes with its owner during the run (the worker closing the progress window meanwhile).
int RunModalDialog(GtkWidget* dialog);
