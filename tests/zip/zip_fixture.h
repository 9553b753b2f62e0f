// Zip archives built byte by byte in the tests, so that any field can be bent to show a fault.
// Every field defaults to what a well-formed archive holds; a test changes only what it is about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ZipFixtureLocalHeader {
    std::uint32_t signature = 0x04034B50;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosDateTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::string name;
    std::string extra;
};

struct ZipFixtureEntry {
    std::uint32_t signature = 0x02014B50;
    std::uint16_t versionMadeBy = 20;
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosDateTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::string name;
    std::string extra;
    std::string comment;
    std::uint16_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::optional<std::uint32_t> localHeaderOffset;  // default: where the local header is written

    ZipFixtureLocalHeader local;
    std::string data;  // the bytes after the local header, as stored in the archive
};

// An entry with consistent central and local headers: method 0 stores `content`, method 8 deflates it,
// any other method stores it unchanged under that method number.
ZipFixtureEntry MakeEntry(const std::string& name, const std::string& content, std::uint16_t method = 8);
// Sets the same CRC and sizes in the central and the local header.
void SetSizes(ZipFixtureEntry& entry, std::uint32_t crc, std::uint32_t compressedSize,
              std::uint32_t uncompressedSize);

struct ZipFixture {
    std::string stub;  // bytes in front of the archive proper
    std::vector<ZipFixtureEntry> entries;
    std::string comment;
    std::uint16_t thisDisk = 0;
    std::uint16_t directoryDisk = 0;
    std::optional<std::uint16_t> entriesOnDisk;  // default: the number of entries
    std::optional<std::uint16_t> totalEntries;
    std::optional<std::uint32_t> directorySize;  // default: as written
    std::optional<std::uint32_t> directoryOffset;

    std::string Build() const;
};

std::string RawDeflate(const std::string& content);
std::uint32_t Crc32(const std::string& content);
std::uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);
// Content that deflate compresses only a little.
std::string MixedContent(std::size_t size);
