/*
 * Turns the delta's head and fine groups into bytes and back. Numbers pass through one writer and
 * one reader, so the order of calls in the formatting functions is the layout the parsing ones
 * expect. Parsing settles the sizes first and only then reads entries at computed offsets. The
 * block arithmetic of the head also tells callers where a group lies among the groups.
 */
#include "update/delta/delta_format.h"

#include <algorithm>
#include <cstring>

namespace {

// Bounds on the block sizes a launcher takes: sensible for any file, and small enough that one block
// in memory never matters.
constexpr uint32_t kSmallestBlock = 256;
constexpr uint32_t kLargestBlock = 16 * 1024 * 1024;

void PutNumber(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// Does no bounds check: the parsers compare the size of `in` before they call it.
uint64_t GetNumber(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // Without the unsigned char step, a byte of 0x80 or more would be sign-extended where char
        // is signed and spill ones over the higher bytes.
        value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return value;
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

void PutSums(std::string& out, const BlockSumPair& sums) {
    PutNumber(out, sums.weak, 4);
    PutNumber(out, sums.strong, 8);
}

BlockSumPair GetSums(const std::string& in, size_t at) {
    BlockSumPair sums;
    sums.weak = static_cast<uint32_t>(GetNumber(in, at, 4));
    sums.strong = GetNumber(in, at + 4, 8);
    return sums;
}

}  // namespace

uint64_t DeltaHead::CoarseLength(size_t index) const {
    // Widened before multiplying, so the start does not wrap at 32 bits. With fileSize 2500 and
    // coarseSize 1024, block 2 starts at 2048 and has 452 bytes; block 3 would start past the end
    // and has 0.
    const uint64_t start = static_cast<uint64_t>(index) * coarseSize;
    return start >= fileSize ? 0 : std::min<uint64_t>(coarseSize, fileSize - start);
}

size_t DeltaHead::FineCount(size_t index) const {
    // Rounds up, so a short tail counts as a block: 452 bytes in blocks of 256 give 2.
    return static_cast<size_t>((CoarseLength(index) + fineSize - 1) / fineSize);
}

uint64_t DeltaHead::GroupOffset(size_t index) const {
    // Every group but the last covers a whole coarse block.
    return static_cast<uint64_t>(index) * (coarseSize / fineSize) * kDeltaFineEntrySize;
}

std::string FormatDeltaHead(const DeltaHead& head) {
    std::string out(kDeltaMagic, sizeof kDeltaMagic);
    PutNumber(out, head.fileSize, 8);
    PutNumber(out, head.coarseSize, 4);
    PutNumber(out, head.fineSize, 4);
    PutNumber(out, head.blocks.size(), 4);
    for (const CoarseBlock& block : head.blocks) {
        PutSums(out, block.sums);
        // Goes in raw with no length before it, so it must be exactly 32 bytes for the next entry
        // to stand where the parser looks.
        out += block.groupDigest;
    }
    return out;
}

bool ParseDeltaHead(const std::string& bytes, DeltaHead& head) {
    if (bytes.size() < kDeltaHeadFixedSize ||
        std::memcmp(bytes.data(), kDeltaMagic, sizeof kDeltaMagic) != 0) {
        return false;
    }
    // Filled apart from `head`, which stays untouched when the bytes are refused.
    DeltaHead parsed;
    parsed.fileSize = GetNumber(bytes, 8, 8);
    parsed.coarseSize = static_cast<uint32_t>(GetNumber(bytes, 16, 4));
    parsed.fineSize = static_cast<uint32_t>(GetNumber(bytes, 20, 4));
    const uint64_t count = GetNumber(bytes, 24, 4);
    // The order matters: a zero size is refused before the division by it. The count must follow
    // from the sizes and the byte length from the count, so 2500 bytes in blocks of 1024 need 3
    // entries and 28 + 3 * 44 = 160 bytes. The resize below thus never exceeds what the bytes
    // hold.
    if (!IsPowerOfTwo(parsed.coarseSize) || !IsPowerOfTwo(parsed.fineSize) ||
        parsed.fineSize < kSmallestBlock || parsed.coarseSize > kLargestBlock ||
        parsed.fineSize > parsed.coarseSize ||
        count != (parsed.fileSize + parsed.coarseSize - 1) / parsed.coarseSize ||
        bytes.size() != kDeltaHeadFixedSize + count * kDeltaCoarseEntrySize) {
        return false;
    }
    parsed.blocks.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < parsed.blocks.size(); ++i) {
        const size_t at = kDeltaHeadFixedSize + i * kDeltaCoarseEntrySize;
        parsed.blocks[i].sums = GetSums(bytes, at);
        parsed.blocks[i].groupDigest = bytes.substr(at + kDeltaFineEntrySize, kDeltaGroupDigestSize);
    }
    head = std::move(parsed);
    return true;
}

std::string FormatFineGroup(const std::vector<BlockSumPair>& group) {
    std::string out;
    for (const BlockSumPair& sums : group) {
        PutSums(out, sums);
    }
    return out;
}

bool ParseFineGroup(const std::string& bytes, size_t count, std::vector<BlockSumPair>& group) {
    if (bytes.size() != count * kDeltaFineEntrySize) {
        return false;
    }
    group.clear();
    for (size_t i = 0; i < count; ++i) {
        group.push_back(GetSums(bytes, i * kDeltaFineEntrySize));
    }
    return true;
}
