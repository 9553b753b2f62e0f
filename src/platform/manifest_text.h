// The manifest's text as the launcher meets it: bytes in the code page its maker wrote it in. Its names
// become paths at one place, ManifestNameToPath; everything else about paths stays with the system.
#pragma once

#include <string>

// Whether `byte` starts a double-byte character of the manifest's code page, so that a search steps
// over the second byte (which may have the value of a backslash).
// Windows: IsDBCSLeadByteEx of the manifest's code page. POSIX: the manifest is UTF-8, where no byte
// of a multibyte sequence has an ASCII value: always false.
bool IsManifestLeadByte(unsigned char byte);

// A name from the manifest (or from a zip archive that does not mark its names as UTF-8) as a path of
// the launcher, in the launcher's own encoding.
// Windows: from the manifest's code page to UTF-8 (paths are UTF-8 inside the launcher and UTF-16 at
// the system, platform/win32/path_text.h); a byte the code page cannot decode becomes U+FFFD or the
// code page's own stand-in, as the system's ANSI functions would have made of it. The manifest's code
// page is the build setting LORVANE_MANIFEST_CODE_PAGE, or the system's ANSI code page without it.
// POSIX: unchanged; names are bytes, UTF-8 by convention.
std::string ManifestNameToPath(const std::string& name);
