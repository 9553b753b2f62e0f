// Finds which blocks of the new file an old file already holds, anywhere in it: one pass over the old
// file with a window that rolls one byte at a time, the strong sum asked only where the weak one
// matches, and a jump past every block found. Runs on the worker thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "update/delta/delta_format.h"

class CMd5Digest;

constexpr int64_t kNotHeld = -1;

// The whole of a file, as a region to look in.
inline constexpr ByteRange kWholeFile{0, UINT64_MAX};

// Per block of `blocks`, all `blockSize` bytes long, the offset in `oldFile` where its bytes stand
// wholly inside one of `regions` (a region may run past the file's end), or kNotHeld. False when the
// file cannot be read.
bool FindHeldBlocks(std::FILE* oldFile, const std::vector<ByteRange>& regions, uint32_t blockSize,
                    const std::vector<BlockSumPair>& blocks, CMd5Digest& md5, std::vector<int64_t>& offsets);

// Stretches of the old file the coarse scan looks in at once, each on a thread and a handle of its
// own: the strong sums of the blocks an old copy holds are an MD5 of nearly all of it, which one
// thread makes at the speed of one processor.
constexpr size_t kScanSections = 4;

// FindHeldBlocks over the whole of the file at `path`, cut into kScanSections stretches of about
// `sizeHint` bytes in all (the last one runs to the file's end, whatever its size). A block found in
// several stretches is taken at its first.
bool FindHeldBlocksAtOnce(const std::string& path, uint64_t sizeHint, uint32_t blockSize,
                          const std::vector<BlockSumPair>& blocks, CMd5Digest& md5, std::vector<int64_t>& offsets);
