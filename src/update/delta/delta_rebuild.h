// Rebuilds a changed file from the copy the launcher already has and the pieces of the new file it
// lacks, when the entry offers a delta (delta_format.h): the head fetched and checked against the
// entry's SHA-256 of it, a rolling scan of the old file for the coarse blocks, the fine sums fetched
// only for the coarse blocks it lacks and checked against the head, a second scan for those, then the
// missing pieces fetched by single ranges (several at once where the run allows it) and written with
// the held ones, in order, into a file of the launcher's own. The old file is only read.
//
// Anything it cannot do ends in false, and the caller downloads the file whole as it always has: no
// delta offered, a head or group that does not check, a server that answers a range with the whole
// body, more to fetch than kMostOfTheFile of the payload, a failure midway. The rebuilt file is not
// yet verified: its caller checks the MD5 of the bytes written, taken as they were written, against the
// entry's, and downloads whole what does not match.
// Runs on the worker thread; the pieces' progress goes to the sink as one download's, bytes fetched
// against bytes to fetch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "update/delta/range_fetcher.h"

class CHttpTransfer;
class CMd5Digest;
class ReleaseCrypto;
class StatusSink;
struct UpdateEntry;

// Past this share of the payload, one plain download costs less than the delta's requests.
constexpr double kMostOfTheFile = 0.5;

// What one rebuild fetched, for the run's log and the benchmark.
struct DeltaCost {
    uint64_t describedBytes = 0;  // the head and the fine groups
    uint64_t pieceBytes = 0;      // the new file's bytes fetched
    uint64_t heldBytes = 0;       // the new file's bytes taken from the old file
    size_t requests = 0;
};

class DeltaRebuild {
  public:
    // The transfer, digest and sink are the run's and must outlive this object. With `makeTransfer`,
    // the ranges go out several at once on connections of its making (range_fetcher.h); without, one
    // after another on `transfer`.
    DeltaRebuild(CHttpTransfer& transfer, CMd5Digest& md5, StatusSink& sink,
                 TransferMaker makeTransfer = nullptr);
    ~DeltaRebuild();
    DeltaRebuild(const DeltaRebuild&) = delete;
    DeltaRebuild& operator=(const DeltaRebuild&) = delete;

    // Whether the entry offers a delta this launcher can read.
    static bool Offered(const UpdateEntry& entry);

    // True with the file the head describes at `destination` (replaced) and the MD5 text of the bytes
    // written there in `digest`; false otherwise, with `destination` possibly holding a part.
    // `oldPath` is only read.
    bool Rebuild(const UpdateEntry& entry, const std::string& oldPath, const std::string& destination,
                 std::string& digest);

    // What the last Rebuild fetched and took, also when it gave up.
    const DeltaCost& LastCost() const { return m_cost; }

  private:
    class Attempt;

    CHttpTransfer& m_transfer;
    CMd5Digest& m_md5;
    StatusSink& m_sink;
    TransferMaker m_makeTransfer;
    std::unique_ptr<ReleaseCrypto> m_crypto;  // made on first use
    DeltaCost m_cost;
};
