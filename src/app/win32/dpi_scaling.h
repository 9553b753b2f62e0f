// The splash at the system's DPI. The launcher is system-DPI aware (its application manifest): Windows
// leaves the scaling to it, so the dialog font grows with the DPI while pixel sizes would not. The
// splash's layout is given in pixels at 96 DPI and scaled here; the picture is scaled once, smoothly,
// rather than stretched with the whole window by the system, which blurs the text as well.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// The system's DPI as `window` is drawn at (96 at 100 % scaling).
int SystemDpi(HWND window);

// `pixels` at 96 DPI, at `dpi`.
int ScaleForDpi(int pixels, int dpi);

// A copy of `source` scaled to `width` x `height` with the system's smooth (halftone) stretching; null
// when it cannot be made.
OwnedBitmap ScaleBitmap(HBITMAP source, int width, int height);
