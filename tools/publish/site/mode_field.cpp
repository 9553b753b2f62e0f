/*
 * Formats permission bits as an entry field, or as nothing for a file without execute bits.
 */
#include "site/mode_field.h"

#include <cstdio>

#include "update/manifest/manifest_reader.h"

namespace {

constexpr unsigned kPermissionBits = 0777;
constexpr unsigned kExecuteBits = 0111;

}  // namespace

std::string ModeField(unsigned permissions) {
    if ((permissions & kExecuteBits) == 0) {
        return std::string();
    }
    char octal[8];
    // The mask drops higher bits: 04755 gives "mode=755".
    std::snprintf(octal, sizeof octal, "%o", permissions & kPermissionBits);
    return std::string(kModeField) + "=" + octal;
}
