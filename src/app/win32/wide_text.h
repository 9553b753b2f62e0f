// Conversions between the launcher's byte strings and the wide-character text of the window API.
#pragma once

#include <string>

// UTF-8 (the front ends' text) to UTF-16; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
// UTF-16 to UTF-8.
std::string WideToUtf8(const std::wstring& text);
// UTF-16 to the ANSI code page, the code page of the launcher's paths and of the launch argument.
// A character the code page lacks becomes the code page's default character.
std::string WideToAnsi(const std::wstring& text);
