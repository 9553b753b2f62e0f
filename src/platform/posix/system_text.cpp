/*
 * Returns a copy of the text without checking its encoding.
 */
#include "platform/system_text.h"

std::string SystemTextToUtf8(const std::string& text) {
    return text;
}
