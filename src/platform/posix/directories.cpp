/*
 * Makes or removes one directory level; a missing parent, an existing name or a non-empty
 * directory gives false.
 */
#include "platform/directories.h"

#include <sys/stat.h>
#include <unistd.h>

const char kPathSeparator = '/';
const bool kDriveColonPaths = false;

bool MakeDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}
