// The MD5 digest text of a file (32 lowercase hexadecimal digits) from an implementation that is not
// ours, to compare our digest with: the md5sum tool on POSIX, the system's cryptographic provider on
// Windows. Empty when it cannot be had.
#pragma once

#include <string>

std::string ReferenceMd5(const std::string& path);
