// Unpacks the first entry of a zip archive into the archive's own directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Returns 0 when every step succeeded, 1 otherwise; never throws. `outputPath` is replaced by the
// unpacked file's full path as soon as that file has been created, and left as it was before that.
// With `expectedSize`, an entry that records another size is refused before any file is created: the
// reader hands out no more than the recorded size, so nothing larger than the expected file is written.
int ExtractFirstEntry(std::string archivePath, std::string& outputPath,
                      std::optional<std::uint64_t> expectedSize = std::nullopt);

// The path ExtractFirstEntry would unpack the first entry of `archivePath` to, without unpacking
// anything. False when the archive cannot be read or the entry's name would be refused.
bool FirstEntryOutputPath(const std::string& archivePath, std::string& outputPath);
