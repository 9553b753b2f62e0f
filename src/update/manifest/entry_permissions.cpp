/*
 * Reads an entry line's octal mode field; a missing or malformed one gives kKeepPermissions, so
 * std::stoi meets only 1 to 4 octal digits, and "4755" comes out as 0755.
 */
#include "update/manifest/entry_permissions.h"

#include <string>

#include "platform/file_operations.h"
#include "update/manifest/update_entry.h"

namespace {

constexpr size_t kLongestMode = 4;  // "7777"
constexpr int kPermissionBits = 0777;

}  // namespace

int PublishedPermissions(const char* line) {
    std::string value;
    if (!FindEntryField(line, "mode", value) || value.empty() || value.size() > kLongestMode ||
        value.find_first_not_of("01234567") != std::string::npos) {
        return kKeepPermissions;
    }
    return std::stoi(value, nullptr, 8) & kPermissionBits;
}
