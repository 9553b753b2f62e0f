/*
 * Both functions ask ManifestCodePage() afresh, so lead bytes and names follow one code page.
 */
#include "platform/manifest_text.h"

#include "platform/win32/code_page_text.h"

bool IsManifestLeadByte(unsigned char byte) {
    return IsLeadByteOf(ManifestCodePage(), byte);
}

std::string ManifestNameToPath(const std::string& name) {
    return CodePageTextToPath(name, ManifestCodePage());
}
