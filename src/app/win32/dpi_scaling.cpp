/*
 * Turns lengths given for 96 DPI into device pixels and makes resized copies of bitmaps through
 * GDI. ScaleBitmap takes the finished size, so its caller scales width and height first. It draws
 * from one memory context into another, both made to match the screen, and hands the new bitmap to
 * the caller.
 */
#include "app/win32/dpi_scaling.h"

namespace {

// A context from GetDC must be released and one from CreateCompatibleDC deleted, hence two
// deleters.
struct DcReleaser {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};

}  // namespace

int SystemDpi(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr) {
        return 96;
    }
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? dpi : 96;
}

int ScaleForDpi(int pixels, int dpi) {
    // MulDiv keeps a 64-bit product and rounds to nearest: 17 pixels at 120 DPI are 21.25, giving
    // 21; at 144 DPI 25.5, giving 26.
    return MulDiv(pixels, dpi, 96);
}

OwnedBitmap ScaleBitmap(HBITMAP source, int width, int height) {
    BITMAP info{};
    if (GetObjectW(source, sizeof info, &info) == 0) {
        return nullptr;
    }
    std::unique_ptr<std::remove_pointer_t<HDC>, DcReleaser> screen(GetDC(nullptr));
    std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> from(CreateCompatibleDC(screen.get()));
    std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> to(CreateCompatibleDC(screen.get()));
    OwnedBitmap scaled(CreateCompatibleBitmap(screen.get(), width, height));
    if (!from || !to || !scaled) {
        return nullptr;
    }
    HGDIOBJ oldFrom = SelectObject(from.get(), source);
    HGDIOBJ oldTo = SelectObject(to.get(), scaled.get());
    SetStretchBltMode(to.get(), HALFTONE);
    SetBrushOrgEx(to.get(), 0, 0, nullptr);  // as HALFTONE requires
    const BOOL drawn =
        StretchBlt(to.get(), 0, 0, width, height, from.get(), 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // A bitmap cannot be deleted while selected into a context, so both come out before the
    // contexts go and the result is handed on.
    SelectObject(from.get(), oldFrom);
    SelectObject(to.get(), oldTo);
    return drawn ? std::move(scaled) : nullptr;
}
