// Fetches single ranges of one URL, several at once, each on a connection of its own, and hands
// them to the caller in order. A round trip per range is what a delta pays on a distant server; with
// the ranges in flight together it pays a few. Only the calling thread (the run's worker) sees the
// pieces; the fetching threads each own their transfer, never touch the caller's, and end before
// Fetch returns. Memory stays bounded: at most kRangesAhead pieces of at most kLongestPiece bytes
// wait for the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/delta/delta_format.h"

class CHttpTransfer;

constexpr uint64_t kLongestPiece = 4 * 1024 * 1024;
constexpr size_t kRangesAhead = 6;
constexpr size_t kConnections = 4;

// A transfer of its own for one fetching thread, made on that thread; null when none can be had.
using TransferMaker = std::function<std::unique_ptr<CHttpTransfer>()>;

// Ranges of at most kLongestPiece bytes covering `range`, in order.
std::vector<ByteRange> SplitRange(ByteRange range);

// What the caller does with range `index` once it came (`take`), or before it waits for it (`ready`,
// where work that needs no fetched bytes overlaps the fetch); either stops the fetch by answering false.
using TakeRange = std::function<bool(size_t index, const std::string& bytes)>;
using BeforeRange = std::function<bool(size_t index)>;

// True when every range of `ranges` (each at most kLongestPiece bytes) came as exactly that range of
// the `total`-byte file at `url` and `take` accepted it; `ready` (when given) and `take` are called in
// the ranges' order, on the calling thread. `requests` counts what was asked.
bool FetchRanges(const TransferMaker& makeTransfer, const std::string& url, uint64_t total,
                 const std::vector<ByteRange>& ranges, const BeforeRange& ready, const TakeRange& take,
                 size_t& requests);

// One range on `transfer`, into `bytes`; the same checks.
bool FetchRange(CHttpTransfer& transfer, const std::string& url, uint64_t total, ByteRange range,
                std::string& bytes);
