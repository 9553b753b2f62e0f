/*
 * Tests a byte against the lead-byte ranges of the system's ANSI code page.
 */
#include "platform/system_code_page.h"

#include <windows.h>

bool IsSystemLeadByte(unsigned char byte) {
    return IsDBCSLeadByte(byte) != FALSE;
}
