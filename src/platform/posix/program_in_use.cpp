#include "platform/program_in_use.h"

bool ProgramFileInUse(const std::string&) {
    return false;  // replacing by rename is safe for a running program: see the header
}
