/*
 * Reports no byte as a lead byte, whatever its value.
 */
#include "platform/system_code_page.h"

bool IsSystemLeadByte(unsigned char) {
    return false;
}
