// The built-in pictures are a Windows bitmap and a Windows icon, the files the Windows build uses.
// Decoding them here instead of through gdk-pixbuf keeps its loader modules, their cache and the
// file-type sniffing off the way to the splash's first paint.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

// An uncompressed 24-bit bitmap file (BITMAPFILEHEADER, BITMAPINFOHEADER, rows bottom-up or
// top-down) as an RGB picture. A new reference, or null when the bytes are not such a file.
GdkPixbuf* PictureFromBitmapFile(GBytes* file);
// The first image of an icon file, when it is an uncompressed 24-bit one with its transparency
// mask, as an RGBA picture (a masked pixel is transparent). A new reference, or null otherwise.
GdkPixbuf* PictureFromIconFile(GBytes* file);
