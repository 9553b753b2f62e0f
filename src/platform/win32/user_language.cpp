#include "platform/user_language.h"

#include <windows.h>

#include "platform/win32/path_text.h"

std::string UserInterfaceLanguage() {
    // The language of the user's Windows interface (set in the system's settings), not the format
    // locale: that is what the user reads menus and messages in.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return std::string();
    }
    return PathTextFromUtf16(name);
}
