// The code page of the system's byte-string text and paths.
#pragma once

// Whether `byte` starts a double-byte character. Windows: IsDBCSLeadByte, the ANSI code page.
// POSIX: text is UTF-8, where no byte of a multibyte sequence has an ASCII value, so no byte needs
// stepping over: always false.
bool IsSystemLeadByte(unsigned char byte);
