/*
 * Compares whole components, so "/a/bc" does not lie within "/a/b".
 */
#include "site/directory_nesting.h"

bool PathLiesWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto it = inner.begin();
    for (const std::filesystem::path& part : outer) {
        // A trailing separator gives an empty last component.
        if (part.empty()) {
            continue;
        }
        if (it == inner.end() || *it != part) {
            return false;
        }
        ++it;
    }
    return true;
}
