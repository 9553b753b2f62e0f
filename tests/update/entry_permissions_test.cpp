/*
 * Checks how PublishedPermissions reads the mode field of a manifest's entry line. A table of line
 * endings is appended to one well-formed entry, so that a different result can come only from the
 * ending.
 */
#include "update/manifest/entry_permissions.h"

#include <gtest/gtest.h>

#include "platform/file_operations.h"

namespace {

TEST(PublishedPermissions, TakesOneToFourOctalDigitsAndOnlyTheReadWriteExecuteBits) {
    const std::string entry = std::string(32, 'a') + " bin/tool http://h/files/x";
    struct Case {
        std::string rest;  // after the entry's three tokens
        int permissions;
    };
    // A valid value is masked to its low nine bits, so 4755 gives 0755. Anything else gives
    // kKeepPermissions and not a partial reading: 755x does not count as 755, nor do the five
    // digits of 17777 count as 0777.
    const Case cases[] = {
        {" mode=755", 0755},
        {" mode=0755", 0755},
        {" mode=7", 07},
        {" sha256=" + std::string(64, 'b') + " mode=700", 0700},
        {" mode=4755", 0755},  // set-user-ID dropped
        {" mode=7777", 0777},
        {" mode=17777", kKeepPermissions},
        {" mode=", kKeepPermissions},
        {" mode=755x", kKeepPermissions},
        {" mode=+755", kKeepPermissions},
        {" mode=-1", kKeepPermissions},
        {" mode=8", kKeepPermissions},
        {" mode=0x1ed", kKeepPermissions},
        {" MODE=755", kKeepPermissions},
        {"", kKeepPermissions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        EXPECT_EQ(PublishedPermissions((entry + c.rest).c_str()), c.permissions);
    }
    // The field counts only after the third token.
    EXPECT_EQ(PublishedPermissions("mode=755 bin/tool http://h/x"), kKeepPermissions);
}

}  // namespace
