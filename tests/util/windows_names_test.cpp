#include "util/windows_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Fault = WindowsNameFault;

// The one table of names the launcher and the publisher judge alike (both call FaultOfPath or
// FaultOfName); the end-to-end tests run one name of each kind through the real run.
TEST(WindowsNames, EachKindOfNameIsFoundInEveryPartOfAPath) {
    const struct {
        std::string path;
        Fault fault;
    } cases[] = {
        // device names, in any letter case, with any extension, in any part
        {"CON", Fault::kDeviceName},
        {"con", Fault::kDeviceName},
        {"PRN", Fault::kDeviceName},
        {"Aux", Fault::kDeviceName},
        {"nul.txt", Fault::kDeviceName},
        {"lib/nul.tar.gz", Fault::kDeviceName},
        {"COM1", Fault::kDeviceName},
        {"com9.log", Fault::kDeviceName},
        {"LPT1", Fault::kDeviceName},
        {"Com7/a.txt", Fault::kDeviceName},
        {"CONIN$", Fault::kDeviceName},
        {"conout$.txt", Fault::kDeviceName},
        {"nul .txt", Fault::kDeviceName},           // blanks before the extension are dropped
        {"COM\xC2\xB9", Fault::kDeviceName},        // superscript one
        {"lpt\xC2\xB2.dat", Fault::kDeviceName},    // superscript two
        {"a\\COM\xC2\xB3\\b", Fault::kDeviceName},  // superscript three
        // trailing dots and blanks, in any part
        {"readme.", Fault::kTrailingDotOrSpace},
        {"sub./x.txt", Fault::kTrailingDotOrSpace},
        {"sub.\\x.txt", Fault::kTrailingDotOrSpace},
        {"sub /x.txt", Fault::kTrailingDotOrSpace},
        {"a/b/c ", Fault::kTrailingDotOrSpace},
        {"x. ", Fault::kTrailingDotOrSpace},
        {"COM1.", Fault::kTrailingDotOrSpace},
        // streams and drives
        {"lorvane.exe:x", Fault::kColon},
        {"a/b:c/d", Fault::kColon},
        {"data:$DATA", Fault::kColon},
        // characters Windows does not allow
        {"a<b", Fault::kReservedCharacter},
        {"a>b", Fault::kReservedCharacter},
        {"a\"b", Fault::kReservedCharacter},
        {"a|b/c", Fault::kReservedCharacter},
        {"why?", Fault::kReservedCharacter},
        {"*.txt", Fault::kReservedCharacter},
        {"bell\x07.txt", Fault::kControlCharacter},
        {"a/\x1f", Fault::kControlCharacter},
        {"tab\there", Fault::kControlCharacter},
        {"del\x7f", Fault::kControlCharacter},
        // the shape of a short name
        {"data/INSTAL~1.JOU", Fault::kShortNameShape},
        {"PROGRA~1/x.txt", Fault::kShortNameShape},
        {"a~12", Fault::kShortNameShape},
        {"~1", Fault::kShortNameShape},
        {"ab12~1.t", Fault::kShortNameShape},
        // names that only resemble these
        {"CONSOLE.txt", Fault::kNone},
        {"com0", Fault::kNone},
        {"lpt10.log", Fault::kNone},
        {"COM", Fault::kNone},
        {"xnul.txt", Fault::kNone},
        {"CONIN", Fault::kNone},
        {"a.b.c", Fault::kNone},
        {".hidden", Fault::kNone},
        {"a..b/x.txt", Fault::kNone},
        {"./x.txt", Fault::kNone},
        {"~/f.txt", Fault::kNone},
        {"a~b.txt", Fault::kNone},
        {"backup~", Fault::kNone},
        {"INSTALL~1.JOU", Fault::kNone},  // a stem of 9: no short name has one
        {"INSTAL~1.JOUR", Fault::kNone},  // an extension of 4
        {"INSTAL~1.a.b", Fault::kNone},   // two dots
        {"INS~1TAL.JOU", Fault::kNone},   // digits not at the end of the stem
        {"\xe6\x95\xb0\xe6\x8d\xae.txt", Fault::kNone},
        {"", Fault::kNone},
        {"a//b", Fault::kNone},
        // a name of dots alone is left to the confinement rule
        {"...", Fault::kNone},
        {"a/../b", Fault::kNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FaultOfPath(c.path), c.fault) << c.path;
    }
}

TEST(WindowsNames, ANameIsOnePart) {
    EXPECT_EQ(FaultOfName("nul.txt"), Fault::kDeviceName);
    EXPECT_EQ(FaultOfName("sub."), Fault::kTrailingDotOrSpace);
    EXPECT_EQ(FaultOfName("x"), Fault::kNone);
}

}  // namespace
