// Names that Windows cannot hold, or reads as something other than a file of that name. A release
// must install the same everywhere, so the launcher (a manifest's names, its removal lines, an
// archive's entry name) and the publisher refuse them on every platform, through this one rule.
// The rule reads UTF-8 (the launcher's path text): a name from the manifest is judged after its
// conversion, where no ASCII byte can be the second half of a double-byte character.
#pragma once

#include <string>
#include <string_view>

enum class WindowsNameFault {
    kNone,
    kDeviceName,  // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (also with ¹²³), CONIN$, CONOUT$; any extension
    kTrailingDotOrSpace,  // dropped by Windows, so that "sub." is "sub"
    kColon,               // a drive, or an alternate stream of another file ("lorvane.exe:x")
    kReservedCharacter,   // < > " | ? *
    kControlCharacter,    // 0x01-0x1F and 0x7F
    kShortNameShape,      // 8.3 with "~" and digits ending the stem: may name another file by its short name
};

// The fault of one name (no separator in it). A name of dots alone ("." and the ".." spellings) is
// left to the confinement rule, which refuses what Windows turns into "..".
WindowsNameFault FaultOfName(std::string_view name);

// The first fault among the parts of `path`, split at "/" and "\".
WindowsNameFault FaultOfPath(const std::string& path);
