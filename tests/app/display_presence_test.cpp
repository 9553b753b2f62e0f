/*
 * Sets DISPLAY and WAYLAND_DISPLAY in the test's own process and checks that DisplayIsPresent,
 * asked again after each change, says yes when either holds text.
 */
#include "app/display_presence.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

void SetOrUnset(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

TEST(DisplayIsPresent, NeedsANonEmptyDisplayVariable) {
    struct Case {
        const char* display;
        const char* wayland;
        bool present;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},    {"", "", false},         {":0", nullptr, true},
        {nullptr, "wayland-0", true}, {"", "wayland-0", true}, {":1", "", true},
    };
    for (const Case& c : cases) {
        // Both are written for each case, because the environment keeps what the case before left
        // in it.
        SetOrUnset("DISPLAY", c.display);
        SetOrUnset("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(DisplayIsPresent(), c.present)
            << "DISPLAY=" << (c.display ? c.display : "(unset)")
            << " WAYLAND_DISPLAY=" << (c.wayland ? c.wayland : "(unset)");
    }
}

}  // namespace
