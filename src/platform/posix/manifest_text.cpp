/*
 * Manifest names pass through unchanged, and no byte counts as a lead byte.
 */
#include "platform/manifest_text.h"

bool IsManifestLeadByte(unsigned char) {
    return false;
}

std::string ManifestNameToPath(const std::string& name) {
    return name;
}
