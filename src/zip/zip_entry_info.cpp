#include "zip/zip_entry_info.h"

#include <ctime>
#include <limits>

std::uint32_t DosDateTimeToTime(std::uint32_t dosDateTime) {
    const std::uint32_t time = dosDateTime & 0xFFFF;
    const std::uint32_t date = dosDateTime >> 16;
    std::tm parts{};
    parts.tm_sec = static_cast<int>(2 * (time & 0x1F));
    parts.tm_min = static_cast<int>((time >> 5) & 0x3F);
    parts.tm_hour = static_cast<int>(time >> 11);
    parts.tm_mday = static_cast<int>(date & 0x1F);
    parts.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    parts.tm_year = 80 + static_cast<int>(date >> 9);
    parts.tm_isdst = -1;  // daylight saving as the time library knows it for that date
    const std::time_t seconds = std::mktime(&parts);
    // Every MS-DOS date lies after 1970, so -1 can only be mktime's failure.
    if (seconds <= 0 ||
        static_cast<unsigned long long>(seconds) > std::numeric_limits<std::uint32_t>::max()) {
        return 0;
    }
    return static_cast<std::uint32_t>(seconds);
}
