// The built-in pictures are a Windows bitmap and a Windows icon, the files the Windows build uses.
// Decoding them here instead of through gdk-pixbuf keeps its loader modules, their cache and the
// file-type sniffing off the way to the splash's first paint.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

// A 24-bit or 32-bit bitmap file (BITMAPFILEHEADER, BITMAPINFOHEADER or a later header, rows
// bottom-up or top-down; uncompressed, or at 32 bits the bit fields of blue, green, red and alpha a
// byte each) as an RGB picture, its alpha left out. A new reference, or null when the bytes are not
// such a file.
GdkPixbuf* PictureFromBitmapFile(GBytes* file);
// The first image of an icon file, when it is a 24-bit one with its transparency mask or a 32-bit
// one with alpha (or, alpha all 0, with its mask), as an RGBA picture. A new reference, or null
// otherwise.
GdkPixbuf* PictureFromIconFile(GBytes* file);
