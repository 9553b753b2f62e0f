// Forced in front of every source of the portable core (see src/CMakeLists.txt).
// The core reaches the operating system, the HTTP client, the cryptography library and the window
// toolkit only through the small headers in platform/ and crypto/ and through the front ends. Poisoning a
// name that each of those headers declares turns an accidental include into a compile error instead of a
// silent dependency.
//
// The front ends' own headers (app/) are not the core's either: what the run needs from them (its
// texts, the main program, the launch argument, the request) is handed to WorkerMain. Each portable
// header of app/ declares one of the names in the second list; the core_guard_refuses_app_header
// tests check that every one of them is refused.
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
// MSVC has no poison; the build turns warning C4995 into an error for the core.
#pragma deprecated(HWND, HINSTANCE, HINTERNET, CURL, CURLM, GtkWidget, GtkWindow, gcry_sexp_t, gcry_md_hd_t)
#pragma deprecated(BuildBranding, g_strLaunchArg, ProgramDisplayName, RunDesktopFrontEnd, kDesktopModuleEntry)
#pragma deprecated(DisplayIsPresent, RunConsoleFrontEnd, ProgressLine, BuildRunSequenceSettings)
#pragma deprecated(ProgressThrottle, LatestReport, FileStatusText, SummaryLines, FileReasonText)
#else
#pragma GCC poison HWND HINSTANCE HINTERNET CURL CURLM GtkWidget GtkWindow gcry_sexp_t gcry_md_hd_t
#pragma GCC poison BuildBranding g_strLaunchArg ProgramDisplayName RunDesktopFrontEnd kDesktopModuleEntry
#pragma GCC poison DisplayIsPresent RunConsoleFrontEnd ProgressLine BuildRunSequenceSettings
#pragma GCC poison ProgressThrottle LatestReport FileStatusText SummaryLines FileReasonText
#endif
