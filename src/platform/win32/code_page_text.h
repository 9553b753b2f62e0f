// Text of a given Windows code page, for the manifest's names (platform/manifest_text.h). The code page
// is a parameter so that a test can read a GBK name on a system whose own code page is another.
#pragma once

#include <string>

// The code page the manifest is read in: the build setting LORVANE_MANIFEST_CODE_PAGE, or CP_ACP (0),
// the system's ANSI code page, when the build does not set it.
unsigned ManifestCodePage();

// Whether `byte` starts a double-byte character of `codePage` (CP_ACP for the system's).
bool IsLeadByteOf(unsigned codePage, unsigned char byte);

// `text` of `codePage` as the launcher's path text (UTF-8); empty when the code page is not installed.
std::string CodePageTextToPath(const std::string& text, unsigned codePage);
