/*
 * Judges URLs and redirects by their scheme prefix alone.
 */
#include "platform/redirect_rule.h"

#include <cstring>

namespace {

// `prefix` must be lower case: only `text` is folded, and only A to Z, whatever the locale.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (text.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

bool IsHttpsUrl(const std::string& url) {
    return StartsWithNoCase(url, "https://");
}

}  // namespace

bool IsHttpOrHttpsUrl(const std::string& url) {
    return StartsWithNoCase(url, "http://") || IsHttpsUrl(url);
}

// From https to http fails both halves of the bracket; http to http passes by the second.
bool MayFollowRedirect(const std::string& from, const std::string& to) {
    return IsHttpOrHttpsUrl(to) && (IsHttpsUrl(to) || !IsHttpsUrl(from));
}
