/*
 * The POSIX side of the Wine helpers: paths pass through unchanged, and links are made directly by
 * std::filesystem.
 */
#include "support/wine_host.h"

#include <filesystem>
#include <system_error>

bool RunningUnderWine() {
    return false;
}

std::string HostPath(const std::string& path) {
    return path;
}

bool MakeHostDirectoryLink(const std::string& link, const std::string& target) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
}
