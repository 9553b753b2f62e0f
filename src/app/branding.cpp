#include "app/branding.h"

#include "lorvane_branding.h"

namespace {

constexpr Branding kBranding = {
    LORVANE_APP_NAME,
    LORVANE_START_TEXT,
    LORVANE_END_TEXT,
    LORVANE_MISSING_PROGRAM_TEXT,
    LORVANE_UNSTARTABLE_PROGRAM_TEXT,
    LORVANE_ABOUT_TITLE,
    LORVANE_ABOUT_VERSION_TEXT,
    LORVANE_ABOUT_COPYRIGHT,
    LORVANE_ABOUT_MENU_TEXT,
    LORVANE_UPDATE_PATH,
};

}  // namespace

const Branding& BuildBranding() {
    return kBranding;
}
