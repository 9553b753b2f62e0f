// Unpacks the first entry of a zip archive into the archive's own directory.
#pragma once

#include <string>

// Returns 0 when every step succeeded, 1 otherwise; never throws. `outputPath` is replaced by the
// unpacked file's full path as soon as that file has been created, and left as it was before that.
int ExtractFirstEntry(std::string archivePath, std::string& outputPath);
