/*
 * Cuts a path down to a bare name by text search alone, without touching the file system.
 */
#include "app/program_name.h"

std::string ProgramDisplayName(const std::string& executablePath) {
    size_t slash = executablePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}
