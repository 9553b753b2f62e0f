// The front end's UTF-8 text as the wide-character text of the window API.
#pragma once

#include <string>

// UTF-8 (the front ends' text) to UTF-16; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(const std::string& text);
