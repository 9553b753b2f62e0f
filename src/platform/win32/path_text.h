// The launcher's paths on Windows: byte strings in UTF-8 inside the program, UTF-16 at every call of
// the system. The system hands out UTF-16 (the module's path, the command line) and takes it back
// unchanged, so no character is lost to the ANSI code page; only the manifest's names are converted
// from their code page, at one place (platform/manifest_text.h).
//
// The UTF-8 is, strictly, its superset WTF-8: a lone surrogate, which a Windows file name may hold,
// is encoded like any other code point, so that every UTF-16 string comes back from the round trip
// exactly as it was.
#pragma once

#include <string>

// UTF-16 as the launcher's byte string.
std::string PathTextFromUtf16(const std::wstring& text);
// The byte string back as UTF-16; a byte that starts no valid sequence becomes U+FFFD.
std::wstring PathTextToUtf16(const std::string& text);

// `path` as the wide file functions take it. A path too long for the classic limit (MAX_PATH, less
// the room CreateDirectoryW keeps for an 8.3 name) is made absolute and given the "\\?\" form (the
// "\\?\UNC\" form for a network share), which the system then takes without the limit; that form
// skips the system's own clean-up, so the path is normalised first exactly as the system would have
// ("/" to "\", "." and ".." resolved, trailing dots and blanks of a name dropped).
std::wstring Win32Path(const std::string& path);

// The absolute path the wide file functions open for `path`, without the "\\?\" form that
// Win32Path may add: "/" turned into "\", "." and ".." resolved, trailing dots and blanks of every
// name dropped ("sub.\x" is "sub\x"). A path already in the "\\?\" or "\\.\" form is taken
// literally by the system, and returned as it is.
std::wstring OpenedPath(const std::string& path);
