// Forced in front of every source of the portable core (see src/CMakeLists.txt).
// The core reaches the operating system, the HTTP client, the cryptography library and the window
// toolkit only through the small headers in platform/ and crypto/ and through the front ends. Poisoning a name that each of those headers
// declares turns an accidental include into a compile error instead of a silent dependency.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
// MSVC has no poison; the build turns warning C4995 into an error for the core.
#pragma deprecated(HWND, HINSTANCE, HINTERNET, CURL, CURLM, GtkWidget, GtkWindow, gcry_sexp_t, gcry_md_hd_t)
#else
#pragma GCC poison HWND HINSTANCE HINTERNET CURL CURLM GtkWidget GtkWindow gcry_sexp_t gcry_md_hd_t
#endif
