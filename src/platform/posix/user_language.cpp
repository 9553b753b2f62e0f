#include "platform/user_language.h"

#include <cstdlib>

std::string UserInterfaceLanguage() {
    // The order in which the C library itself reads them for messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return std::string();
}
