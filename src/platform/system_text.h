// Byte-string text of the system (paths, manifest text) on its way to the user interface.
#pragma once

#include <string>

// The front ends take UTF-8. POSIX: the system's text already is UTF-8, returned unchanged.
// Windows: the bytes are in the ANSI code page: MultiByteToWideChar(CP_ACP) then
// WideCharToMultiByte(CP_UTF8).
std::string SystemTextToUtf8(const std::string& text);
