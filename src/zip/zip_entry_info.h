// One entry's central directory fields, widened to 32 bits, and its modification time.
#pragma once

#include <cstdint>

struct ZipEntryInfo {
    std::uint32_t m_versionMadeBy;
    std::uint32_t m_versionNeeded;
    std::uint32_t m_flags;
    std::uint32_t m_compressionMethod;
    std::uint32_t m_dosDateTime;  // MS-DOS format: time in the low 16 bits, date in the high 16 bits
    std::uint32_t m_crc32;
    std::uint32_t m_compressedSize;
    std::uint32_t m_uncompressedSize;
    std::uint32_t m_fileNameLength;
    std::uint32_t m_extraFieldLength;
    std::uint32_t m_commentLength;
    std::uint32_t m_diskNumberStart;
    std::uint32_t m_internalAttributes;
    std::uint32_t m_externalAttributes;
    std::uint32_t m_modificationTime;  // m_dosDateTime in seconds since 1970 UTC; 0 when unrepresentable
};

// Reads an MS-DOS date and time as local time, normalised the way mktime does it (day 0 is the last day
// of the month before, 62 seconds are a minute and 2 seconds). 0 when the result does not fit 32 bits.
std::uint32_t DosDateTimeToTime(std::uint32_t dosDateTime);
