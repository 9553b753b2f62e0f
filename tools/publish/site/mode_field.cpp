#include "site/mode_field.h"

#include <cstdio>

namespace {

constexpr unsigned kPermissionBits = 0777;
constexpr unsigned kExecuteBits = 0111;

}  // namespace

std::string ModeField(unsigned permissions) {
    if ((permissions & kExecuteBits) == 0) {
        return std::string();
    }
    char field[16];
    std::snprintf(field, sizeof field, "mode=%o", permissions & kPermissionBits);
    return field;
}
