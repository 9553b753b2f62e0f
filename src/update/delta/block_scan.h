// Finds which blocks of the new file an old file already holds, anywhere in it: one pass over the old
// file with a window that rolls one byte at a time, the strong sum asked only where the weak one
// matches, and a jump past every block found. Runs on the worker thread.
#pragma once

#include <cstdint>
#include <cstdio>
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
