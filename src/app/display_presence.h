// Whether a desktop session is there to show a window in.
#pragma once

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayIsPresent();
