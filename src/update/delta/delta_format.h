// The published description a launcher rebuilds a file from: two files beside the file's payload on
// the site, written by the publishing tool and read by the launcher through this one module.
//
// "<md5>.lvd", the head, fetched whole; its SHA-256 is the entry's kDeltaField (base64):
//     8 bytes   kDeltaMagic (the format and its version)
//     u64       the file's size
//     u32       the coarse block size; u32 the fine block size (powers of two, fine <= coarse)
//     u32       the number of coarse blocks: the file's size divided by the coarse size, rounded up
//     then per coarse block: u32 weak sum, u64 strong sum (block_sums.h), 32 bytes SHA-256 of its group
// "<md5>.lvf", the fine groups, fetched by ranges: per coarse block in order, its group: per fine block
//     of it (the last ones of the file may be short), u32 weak sum and u64 strong sum.
// "<md5>", the file's plain bytes, which the launcher takes the pieces it lacks from by single ranges.
// Every number is little-endian. A reader refuses what it does not understand, never guesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kDeltaMagic[8] = {'L', 'V', 'D', 'E', 'L', 'T', 'A', '\x01'};
inline constexpr char kDeltaHeadSuffix[] = ".lvd";
inline constexpr char kDeltaGroupsSuffix[] = ".lvf";
constexpr size_t kDeltaHeadFixedSize = 28;
constexpr size_t kDeltaCoarseEntrySize = 44;
constexpr size_t kDeltaFineEntrySize = 12;
constexpr size_t kDeltaGroupDigestSize = 32;

// `length` bytes of a file from `first`.
struct ByteRange {
    uint64_t first = 0;
    uint64_t length = 0;
};

struct BlockSumPair {
    uint32_t weak = 0;
    uint64_t strong = 0;
};

struct CoarseBlock {
    BlockSumPair sums;
    std::string groupDigest;  // 32 raw bytes
};

struct DeltaHead {
    uint64_t fileSize = 0;
    uint32_t coarseSize = 0;
    uint32_t fineSize = 0;
    std::vector<CoarseBlock> blocks;

    // Bytes of coarse block `index`, the last one short when the size is not a multiple.
    uint64_t CoarseLength(size_t index) const;
    // Fine blocks of coarse block `index`.
    size_t FineCount(size_t index) const;
    // Where group `index` starts in the groups file.
    uint64_t GroupOffset(size_t index) const;
};

std::string FormatDeltaHead(const DeltaHead& head);
// False for anything but a head this version writes, consistent in its sizes and counts.
bool ParseDeltaHead(const std::string& bytes, DeltaHead& head);

std::string FormatFineGroup(const std::vector<BlockSumPair>& group);
// False unless `bytes` holds exactly `count` entries.
bool ParseFineGroup(const std::string& bytes, size_t count, std::vector<BlockSumPair>& group);
