/*
 * Splits the build's key text at semicolons, keeping the order and leaving the keys undecoded.
 */
#include "update/trust/compiled_keys.h"

#include "lorvane_config.h"

std::vector<std::string> CompiledPublicKeys() {
    const std::string list = LORVANE_PUBLIC_KEYS;
    std::vector<std::string> keys;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Skips empty items: "a;;b" gives "a" and "b".
        if (end > start) {
            keys.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    return keys;
}
