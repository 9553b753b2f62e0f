/*
 * Only the environment is read and no display is opened, so opening may still fail.
 */
#include "app/display_presence.h"

#include <cstdlib>

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool DisplayIsPresent() {
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}
